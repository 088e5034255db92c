// The Debian package as a person gets it: built by scripts/package.sh (which runs the desktop
// entry, metainfo and lintian checks), its control fields and files, and the app run from the
// package's files extracted into a temporary root, with a temporary HOME.
import { test, before, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { App, FIXTURES, SOURCE, pageQuery, pageReports, portFree, stopAll, tempDir, waitFor } from './harness.mjs';

before(portFree);
afterEach(stopAll);

const ID = 'com.carrowby.tessel';

test('the package: its fields and files, and the app it installs runs, as a release build', async () => {
  const out = execFileSync(path.join(SOURCE, 'scripts/package.sh'), { encoding: 'utf8', timeout: 540000 });
  const deb = path.join(SOURCE, out.trim().split('\n').at(-1));
  assert.match(path.basename(deb), /^carrowby-tessel_0\.1\.0_amd64\.deb$/);

  const field = (name) => execFileSync('dpkg-deb', ['-f', deb, name], { encoding: 'utf8' }).trim();
  assert.equal(field('Package'), 'carrowby-tessel');
  assert.equal(field('Version'), '0.1.0');
  for (const dep of ['libwebkitgtk-6.0-4', 'libgtk-4-1', 'nodejs', 'gstreamer1.0-libav']) assert.match(field('Depends'), new RegExp(`(^|, )${dep}\\b`));
  assert.equal(field('Recommends'), 'yt-dlp, ffmpeg, gallery-dl');

  const files = execFileSync('dpkg-deb', ['-c', deb], { encoding: 'utf8' }).split('\n')
    .map((l) => l.replace(/^.*? \.\//, '/').replace(/ -> .*$/, '')).filter((f) => f !== '/');
  for (const f of ['/opt/carrowby-tessel/Contents/MacOS/lumora', '/opt/carrowby-tessel/Contents/Resources/server.tar.gz',
    '/usr/bin/lumora', `/usr/share/applications/${ID}.desktop`, `/usr/share/metainfo/${ID}.metainfo.xml`,
    `/usr/share/icons/hicolor/32x32/apps/${ID}.png`, `/usr/share/icons/hicolor/128x128/apps/${ID}.png`,
    `/usr/share/icons/hicolor/256x256/apps/${ID}.png`, '/usr/share/doc/carrowby-tessel/copyright',
    '/usr/share/man/man1/lumora.1.gz', '/opt/carrowby-tessel/Contents/Resources/package-type'])
    assert.ok(files.includes(f), `${f} in the package`);

  // The tools are the system's: links, never the stand-ins.
  const root = tempDir('root');
  execFileSync('dpkg', ['-x', deb, root]);
  const macos = path.join(root, 'opt/carrowby-tessel/Contents/MacOS');
  for (const tool of ['node', 'yt-dlp', 'ffmpeg', 'gallery-dl'])
    assert.equal(fs.readlinkSync(path.join(macos, tool)), `/usr/bin/${tool}`);
  assert.equal(fs.readlinkSync(path.join(root, 'usr/bin/lumora')), '/opt/carrowby-tessel/Contents/MacOS/lumora');

  // The extracted app with its own server: its main window.
  const bundle = { exe: path.join(macos, 'lumora') };
  const app = new App(bundle, tempDir('home'));
  await app.waitForWindow('Tessel');
  await app.stop();

  // With the bridge's test page in its place: a release build has no web inspector, and the
  // pages learn how the app was installed.
  execFileSync('tar', ['-czf', path.join(root, 'opt/carrowby-tessel/Contents/Resources/server.tar.gz'), '-C',
    path.join(FIXTURES, 'bridge-server'), '.']);
  const probe = new App(bundle, tempDir('home'), { env: { BRIDGE_MAIN: pageQuery({ calls: [
    ['plugin:webview|internal_toggle_devtools', {}], ['plugin:app|bundle_type', {}]] }) } });
  await waitFor('the page to finish', () => pageReports(probe, (r) => r.kind === 'done').length >= 1, 30000);
  assert.deepEqual(pageReports(probe, (r) => r.kind === 'reply').map(({ ok, value, error }) => (ok ? value : error)),
    ['the web inspector is off in this build (a development build has it: -DTESSEL_DEVTOOLS=ON)', 'deb']);
  await probe.stop();
});
