// Calls a page might make, checked against examples/tessel.d.ts: the right ones pass, and each
// line after @ts-expect-error must be refused, or the check fails.
const tessel = window.__TESSEL__;

async function calls() {
  /** @type {null} */
  const opened = await tessel.invoke('open_login', { platform: 'tiktok' });
  /** @type {{ width: number, height: number }} */
  const size = await tessel.invoke('plugin:window|inner_size');
  /** @type {[number, string]} */
  const menu = await tessel.invoke('plugin:menu|new', { kind: 'Menu', options: { items: [{ item: 'Quit' }] } });
  await tessel.invoke('plugin:menu|set_as_window_menu', { rid: menu[0] });
  await tessel.invoke('plugin:path|resolve_directory', { directory: 'appData', path: 'cookies' });
  await tessel.listen('tray', ({ payload }) => payload.button === 'Left');
  await tessel.listen('my-own-event', ({ payload }) => payload);

  // @ts-expect-error: not a site the app signs in to
  await tessel.invoke('open_login', { platform: 'myspace' });
  // @ts-expect-error: open_login needs its platform
  await tessel.invoke('open_login');
  // @ts-expect-error: no such operation
  await tessel.invoke('plugin:window|set_size', { width: 1, height: 1 });
  // @ts-expect-error: a size is not a text
  /** @type {string} */ const title = await tessel.invoke('plugin:window|inner_size');
  // @ts-expect-error: the kind is one of six
  await tessel.invoke('plugin:menu|new', { kind: 'Window' });
  await tessel.listen('login-complete', ({ payload }) => {
    // @ts-expect-error: the payload is the site key, a text
    payload.toFixed();
  });
  return [opened, size, title];
}
calls();
