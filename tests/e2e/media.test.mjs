// Video in the app's pages as people have it: an MP4 of H.264 and AAC and a WebM of VP9 and Opus,
// made here with ffmpeg, each played with its sound on in the real window. Under Xvfb there is
// no sound device, as on a machine without one: the picture must play all the same.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { App, FIXTURES, clickIn, makeBundle, portFree, screenshot, stopAll, tempDir } from './harness.mjs';

before(portFree);
afterEach(stopAll);

// Two seconds of a test picture, 160x120, with a tone.
const CLIPS = [
  ['clip.mp4', ['-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-movflags', '+faststart']],
  ['clip.webm', ['-c:v', 'libvpx-vp9', '-pix_fmt', 'yuv420p', '-c:a', 'libopus']],
];

function makeClips(dir) {
  for (const [name, codecs] of CLIPS) {
    execFileSync('ffmpeg', ['-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=size=160x120:rate=25:duration=2',
      '-f', 'lavfi', '-i', 'sine=frequency=440:duration=2', ...codecs, '-shortest', path.join(dir, name)]);
  }
}

test('an H.264/AAC MP4 and a VP9/Opus WebM play in the app\'s page, sound on, no sound device', async () => {
  const media = tempDir('media');
  makeClips(media);
  const app = new App(makeBundle({ server: path.join(FIXTURES, 'media-server') }), tempDir('home'), {
    env: { MEDIA_DIR: media, MEDIA_FILES: CLIPS.map(([name]) => name).join(' ') },
  });
  const results = () => app.entries().filter((e) => e.event === 'page');
  const win = await app.waitForWindow('Tessel');
  await app.waitFor('the page', () => app.entries().some((e) => e.event === 'request' && e.url === '/'));
  // Sound plays after a click, as the engine lets it.
  await sleep(1000);
  clickIn(win);
  await app.waitFor('a report of each clip', () => results().length === CLIPS.length, 60000);
  if (process.env.TESSEL_KEEP_TMP) screenshot(win.id, path.join(media, 'media.png'));
  for (const [name] of CLIPS) {
    const got = results().find((e) => e.file === name);
    assert.notEqual(got.canPlay, '', `${name}: ${JSON.stringify(got)}`);
    assert.ok(got.played > 0.5, `${name}: ${JSON.stringify(got)}\n${app.stderr}`);
  }
  const { code, signal } = await app.stop();
  assert.deepEqual({ code, signal }, { code: 0, signal: null });
});
