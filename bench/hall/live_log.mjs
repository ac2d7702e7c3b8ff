// SPDX-License-Identifier: MIT
// A replay log as the live games' benchmarks stream it (live_watchers.mjs,
// live_catchup.mjs): its header's numbers by name, and its events as the
// live API takes them, [frame, code, kind] with the frame counted from the
// start (the log holds each event's gap to the one before).
export function eventsOf(log) {
  const lines = log.trimEnd().split('\n');
  const header = {};
  for (const line of lines.slice(0, 7)) {
    const [key, value] = line.split(':');
    header[key.trim()] = Number(value);
  }
  let frame = 0;
  const events = lines.slice(7).map((line) => {
    const [gap, code, kind] = line.split(',').map(Number);
    frame += gap;
    return [frame, code, kind];
  });
  return { header, events };
}
