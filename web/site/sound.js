// SPDX-License-Identifier: MIT
// The game page's sound (page.js makes it): a Web Audio output at 44100 Hz
// (or the browser's own rate), fed by an audio worklet (audio-feeder.js,
// from the page's own folder) with the chunks that Allegro's mixer in the
// game's module mixes, topped up after every animation frame to a tenth of
// a second past what the output has played (more after underruns); where
// worklets are missing (an address that is not a secure context) a
// ScriptProcessorNode asks for the chunks itself. Browsers start sound only from a key press
// or a click: until then the output is suspended, and the "press a key or
// click for sound" layer shows. Muting is remembered by the browser.
//
// makeSound(base, gate, page) gives the object the page calls; the mixed
// sound comes from game.js once the game runs, page.failed() tells that the
// page has given up.
import { game } from './game.js';

export function makeSound(base, gate, page) {

  // Sound mixed ahead of the output, in seconds: enough to ride out a late
  // animation frame; every underrun adds AHEAD_STEP, up to AHEAD_MOST, so
  // that a busy machine trades a little delay for unbroken sound.
  const AHEAD_LEAST = 0.1;
  const AHEAD_STEP = 0.05;
  const AHEAD_MOST = 0.4;
  let ahead = AHEAD_LEAST;
  const Context = window.AudioContext || window.webkitAudioContext;
  let context = null;
  let gain = null;
  let feeder = null;
  let processor = null;
  let mixedTo = -1;
  let underruns = 0;
  let muted = false;
  try {
    muted = localStorage.getItem('quillowbrant.mute') === '1';
  } catch (error) {
    muted = false;
  }
  if (Context) {
    try {
      context = new Context({ sampleRate: 44100 });
    } catch (error) {
      try {
        context = new Context();
      } catch (again) {
        context = null;
      }
    }
  }

  function toFloat(samples, frames) {
    const left = new Float32Array(frames);
    const right = new Float32Array(frames);
    for (let i = 0; i < frames; i++) {
      left[i] = samples[2 * i] / 32768;
      right[i] = samples[2 * i + 1] / 32768;
    }
    return { left, right };
  }

  function mix(chunks) {
    const samples = game.soundMix(chunks);
    return samples ? toFloat(samples, samples.length / 2) : null;
  }

  async function connect() {
    gain = context.createGain();
    gain.gain.value = muted ? 0 : 1;
    gain.connect(context.destination);
    if (context.audioWorklet && window.AudioWorkletNode) {
      try {
        await context.audioWorklet.addModule(new URL('audio-feeder.js', base).href);
        feeder = new AudioWorkletNode(context, 'quillowbrant-feeder',
          { numberOfInputs: 0, outputChannelCount: [2] });
        feeder.port.onmessage = (event) => {
          underruns = event.data;
          ahead = Math.min(AHEAD_MOST, ahead + AHEAD_STEP);
        };
        feeder.connect(gain);
        return;
      } catch (error) {
        feeder = null;
      }
    }
    // Without audio worklets (an address that is not a secure context):
    // the older processor node, which asks on the page's own thread.
    processor = context.createScriptProcessor(2048, 0, 2);
    processor.onaudioprocess = (event) => {
      const out = event.outputBuffer;
      if (!game.running) return;
      const mixed = mix(Math.ceil(out.length / game.soundChunkFrames()));
      if (!mixed) return;
      out.getChannelData(0).set(mixed.left.subarray(0, out.length));
      out.getChannelData(1).set(mixed.right.subarray(0, out.length));
    };
    processor.connect(gain);
  }

  function showGate() {
    gate.hidden = page.failed() || !context || muted || context.state === 'running';
  }

  return {
    rate: () => (context ? context.sampleRate : 44100),
    prepare: async () => {
      if (!context) return;
      context.onstatechange = showGate;
      await connect();
      showGate();
    },
    // Browsers start sound only from a key press or a click.
    unlock: () => {
      if (context && context.state === 'suspended' && !document.hidden) context.resume();
    },
    // Tops the worklet's queue up to `ahead` seconds past the output.
    pump: () => {
      if (!feeder || context.state !== 'running') return;
      const rate = context.sampleRate;
      const chunk = game.soundChunkFrames();
      const now = Math.floor(context.currentTime * rate);
      if (mixedTo < 0 || mixedTo < now) mixedTo = now;
      const wanted = Math.ceil((now + ahead * rate - mixedTo) / chunk);
      for (let left = Math.min(wanted, 64); left > 0; left -= 8) {
        const chunks = Math.min(left, 8);
        const mixed = mix(chunks);
        if (!mixed) return;
        feeder.port.postMessage(mixed, [mixed.left.buffer, mixed.right.buffer]);
        mixedTo += chunks * chunk;
      }
    },
    hide: () => {
      if (context && context.state === 'running') context.suspend();
    },
    show: () => {
      if (context && context.state === 'suspended' && navigator.userActivation &&
          navigator.userActivation.hasBeenActive) context.resume();
    },
    toggleMute: () => {
      muted = !muted;
      try {
        localStorage.setItem('quillowbrant.mute', muted ? '1' : '0');
      } catch (error) {
        // A browser without storage forgets the choice with the page.
      }
      if (gain) gain.gain.value = muted ? 0 : 1;
      showGate();
      return muted;
    },
    muted: () => muted,
    figures: () => {
      const out = {
        state: context ? context.state : 'none',
        rate: context ? context.sampleRate : 0,
        worklet: !!feeder,
        underruns,
        framesMixed: 0,
        voicesPeak: 0,
        samplePeak: 0,
      };
      if (game.running) [out.framesMixed, out.voicesPeak, out.samplePeak] = game.soundFigures();
      return out;
    },
  };
}
