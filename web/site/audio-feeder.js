// SPDX-License-Identifier: MIT
// The audio worklet of the game's page (page.js): plays the chunks the page
// mixes (Allegro's mixer in the game's module), left and right as two
// Float32Arrays per message, and counts underruns: the times the queue ran
// dry while the output still wanted sound. Loaded from the page's own
// origin, as its Content-Security-Policy asks.
class QuillowbrantFeeder extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.offset = 0;
    this.fed = false;
    this.underruns = 0;
    this.port.onmessage = (event) => {
      this.queue.push(event.data);
      this.fed = true;
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    let at = 0;
    while (at < left.length && this.queue.length) {
      const chunk = this.queue[0];
      const n = Math.min(left.length - at, chunk.left.length - this.offset);
      left.set(chunk.left.subarray(this.offset, this.offset + n), at);
      right.set(chunk.right.subarray(this.offset, this.offset + n), at);
      at += n;
      this.offset += n;
      if (this.offset === chunk.left.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    if (at < left.length) {
      left.fill(0, at);
      right.fill(0, at);
      // Ran dry after having been fed: the page fell behind.
      if (this.fed) {
        this.fed = false;
        this.underruns += 1;
        this.port.postMessage(this.underruns);
      }
    }
    return true;
  }
}

registerProcessor('quillowbrant-feeder', QuillowbrantFeeder);
