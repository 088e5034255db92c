// Page side of the example app. The native shell injects window.__TESSEL__ with
//   invoke(command, args) -> Promise   (resolves with the reply, rejects with an error text)
//   listen(event, handler) -> Promise<unlisten>
// In an ordinary browser the object is missing; the page still works, minus the logins.
'use strict';

/** @type {{ key: TesselSite, name: string }[]} */
const SITES = [
  { key: 'facebook', name: 'Facebook' },
  { key: 'tiktok', name: 'TikTok' },
  { key: 'instagram', name: 'Instagram' },
  { key: 'x', name: 'X' },
];

const STATES = {
  'signed-out': 'signed out',
  'signing-in': 'signing in…',
  'signed-in': 'signed in',
};

const $ = (id) => document.getElementById(id);
const bridge = () => window.__TESSEL__;
const errorText = (err) => String((err && err.message) || err);

function log(text, isError = false) {
  const item = document.createElement('li');
  if (isError) item.className = 'log-error';
  const time = document.createElement('time');
  time.textContent = new Date().toLocaleTimeString([], { hour12: false });
  item.append(time, ' ', text);
  const list = $('log');
  list.append(item);
  list.scrollTop = list.scrollHeight;
}

// state is one of the STATES keys, or 'error' with the error text shown as it is.
function setState(key, state, text = STATES[state]) {
  const el = $(`state-${key}`);
  el.dataset.state = state;
  el.textContent = text;
}

const siteName = (key) => (SITES.find((s) => s.key === key) || { name: key }).name;

async function logIn(key) {
  const native = bridge();
  if (!native) return log(`${siteName(key)}: native bridge not available`, true);
  setState(key, 'signing-in');
  log(`${siteName(key)}: opening the login window`);
  try {
    await native.invoke('open_login', { platform: key });
  } catch (err) {
    setState(key, 'error', errorText(err));
    log(`${siteName(key)}: ${errorText(err)}`, true);
  }
}

async function clearLogin(key) {
  const native = bridge();
  if (!native) return log(`${siteName(key)}: native bridge not available`, true);
  try {
    await native.invoke('clear_login', { platform: key });
    setState(key, 'signed-out');
    log(`${siteName(key)}: login cleared`);
  } catch (err) {
    setState(key, 'error', errorText(err));
    log(`${siteName(key)}: ${errorText(err)}`, true);
  }
}

function buildRows() {
  const template = /** @type {HTMLTemplateElement} */ ($('site-row'));
  for (const { key, name } of SITES) {
    const row = /** @type {HTMLElement} */ (template.content.firstElementChild.cloneNode(true));
    row.id = `row-${key}`;
    row.dataset.platform = key;
    row.querySelector('.site-name').textContent = name;
    row.querySelector('.state').id = `state-${key}`;
    const login = row.querySelector('.login');
    login.id = `login-${key}`;
    login.addEventListener('click', () => logIn(key));
    const clear = row.querySelector('.clear');
    clear.id = `clear-${key}`;
    clear.addEventListener('click', () => clearLogin(key));
    $('sites').append(row);
  }
}

// Events carry the site key as their payload; accept an {payload} wrapper too.
const payloadOf = (e) => (e && typeof e === 'object' && 'payload' in e ? e.payload : e);

function onLoginEvent(ok) {
  return (e) => {
    const key = payloadOf(e);
    if (!SITES.some((s) => s.key === key)) {
      return log(`${ok ? 'login-complete' : 'login-error'} for unknown site ${JSON.stringify(key)}`, true);
    }
    if (ok) {
      setState(key, 'signed-in');
      log(`${siteName(key)}: signed in, cookies saved`);
    } else {
      setState(key, 'error', 'could not save the cookies');
      log(`${siteName(key)}: login failed, could not save the cookies`, true);
    }
  };
}

function showInfo(info) {
  const orNotSet = (v) => (v == null || v === '' ? 'not set' : v);
  $('node-version').textContent = info.node;
  $('node-env').textContent = orNotSet(info.nodeEnv);
  $('tool-ytdlp').textContent = orNotSet(info.tools.ytdlp);
  $('tool-ffmpeg').textContent = orNotSet(info.tools.ffmpeg);
  $('tool-gallerydl').textContent = orNotSet(info.tools.galleryDl);
}

// The window card: what the shell tells of this page's window, asked again whenever the
// window changes size or the desktop's colour scheme changes.
const sameMonitor = (a, b) => !!a && !!b && a.name === b.name && a.position.x === b.position.x &&
  a.position.y === b.position.y;

async function showWindow() {
  const native = bridge();
  if (!native) {
    for (const id of ['win-title', 'win-size', 'win-theme', 'win-monitors']) $(id).textContent = 'no native bridge';
    return;
  }
  try {
    const [title, size, theme, monitors, current] = await Promise.all([
      native.invoke('plugin:window|title'),
      native.invoke('plugin:window|inner_size'),
      native.invoke('plugin:window|theme'),
      native.invoke('plugin:window|available_monitors'),
      native.invoke('plugin:window|current_monitor'),
    ]);
    $('win-title').textContent = title;
    $('win-size').textContent = `${size.width} × ${size.height}`;
    $('win-theme').textContent = theme;
    $('win-monitors').textContent = monitors.map((m) =>
      `${m.name ?? 'screen'} ${m.size.width} × ${m.size.height} at ${m.position.x}, ${m.position.y}` +
      `, scale ${m.scaleFactor}${sameMonitor(m, current) ? ' (this window)' : ''}`).join('; ') || 'none';
  } catch (err) {
    log(`window: ${errorText(err)}`, true);
  }
}

let windowRefresh = 0;
function watchWindow() {
  const again = () => {
    if (windowRefresh) return;
    windowRefresh = requestAnimationFrame(() => {
      windowRefresh = 0;
      showWindow();
    });
  };
  addEventListener('resize', again);
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', again);
  return showWindow();
}

function showIdentity(name, version, source) {
  $('app-name').textContent = name;
  $('app-name').dataset.source = source;
  $('app-version').textContent = version ? `v${version}` : '';
  document.title = name;
}

async function start() {
  buildRows();
  const native = bridge();
  $('bridge').dataset.bridge = native ? 'present' : 'absent';
  $('bridge').textContent = native ? 'Native bridge connected.' : 'Native bridge not available: logins are disabled.';

  const infoRequest = fetch('/api/info').then((r) => {
    if (!r.ok) throw new Error(`/api/info answered ${r.status}`);
    return r.json();
  });
  infoRequest.then(showInfo, (err) => log(`server info: ${errorText(err)}`, true));

  let identity = false;
  let listening = [];
  if (native) {
    /** @type {[keyof TesselEvents, boolean][]} */
    const events = [['login-complete', true], ['login-error', false]];
    listening = events.map(([event, ok]) =>
      Promise.resolve()
        .then(() => native.listen(event, onLoginEvent(ok)))
        .catch((err) => log(`listen ${event}: ${errorText(err)}`, true)));
    try {
      const [name, version] = await Promise.all([
        native.invoke('plugin:app|name'),
        native.invoke('plugin:app|version'),
      ]);
      showIdentity(name, version, 'native');
      identity = true;
    } catch (err) {
      log(`app name and version: ${errorText(err)}`, true);
    }
  }
  if (!identity) {
    try {
      const info = await infoRequest;
      showIdentity(info.name, info.version, 'server');
    } catch {
      showIdentity('Carrowby Tessel', '', 'fallback');
    }
  }
  await Promise.all([...listening, watchWindow()]);
  // Lets a driver wait until the listeners are in place before it triggers a login.
  document.body.dataset.ready = 'true';
  log('page ready');
}

start();
