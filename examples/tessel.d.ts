// What the shell gives every frame of the app's own origin (http://127.0.0.1:3017):
// window.__TESSEL__, with each command, event and module operation a page of the main window
// may call, their arguments and replies. Other pages have no __TESSEL__. A call rejects with
// the error text (a string). See the README's "For the authors of the server's pages".

type TesselSize = { width: number; height: number };
type TesselPosition = { x: number; y: number };
interface TesselMonitor {
  name: string | null;
  size: TesselSize;
  position: TesselPosition;
  scaleFactor: number;
}
type TesselSite = 'facebook' | 'tiktok' | 'instagram' | 'x';
type TesselWindowArgs = { label?: string };

type TesselMenuKind = 'Menu' | 'Submenu' | 'MenuItem' | 'Predefined' | 'Check' | 'Icon';
type TesselItem = [rid: number, kind: TesselMenuKind];
type TesselStandardItem = 'Cut' | 'Copy' | 'Paste' | 'SelectAll' | 'Quit' | 'Separator';
interface TesselMenuOptions {
  id?: string;
  text?: string;
  enabled?: boolean;
  /** "CmdOrCtrl+Shift+S" and the like. */
  accelerator?: string;
  checked?: boolean;
  /** An image's id. */
  icon?: number;
  item?: TesselStandardItem;
  items?: Array<TesselItem | TesselMenuOptions>;
}
interface TesselTrayOptions {
  id?: string;
  icon?: number;
  tooltip?: string;
  title?: string;
  menu?: TesselItem;
  menuOnLeftClick?: boolean;
  showMenuOnLeftClick?: boolean;
  tempDirPath?: string;
  iconAsTemplate?: boolean;
}
interface TesselTrayClick {
  id: string;
  type: 'Click';
  button: 'Left' | 'Middle' | 'Right';
  position: TesselPosition;
}
type TesselFolder =
  | 'audio' | 'cache' | 'config' | 'data' | 'localData' | 'document' | 'download' | 'picture' | 'public'
  | 'video' | 'resource' | 'temp' | 'appConfig' | 'appData' | 'appLocalData' | 'appCache' | 'appLog'
  | 'desktop' | 'executable' | 'font' | 'home' | 'runtime' | 'template' | number;

type TesselQuery<R> = { args?: TesselWindowArgs; reply: R };
type TesselRid = { rid: number };

/** Each callable key: its arguments and its reply. */
interface TesselCommands {
  open_login: { args: { platform: TesselSite }; reply: null };
  clear_login: { args: { platform: TesselSite }; reply: null };

  'plugin:app|name': { args?: {}; reply: string };
  'plugin:app|version': { args?: {}; reply: string };
  'plugin:app|identifier': { args?: {}; reply: string };
  'plugin:app|shell_version': { args?: {}; reply: string };
  'plugin:app|bundle_type': { args?: {}; reply: 'deb' | 'app' | null };
  'plugin:app|supports_multiple_windows': { args?: {}; reply: boolean };
  'plugin:app|register_listener': { args: { event: string; handler: number }; reply: null };
  'plugin:app|remove_listener': { args: { event: string; id: number }; reply: null };

  'plugin:event|listen': { args: { event: string; handler: number }; reply: number };
  'plugin:event|unlisten': { args: { event: string; eventId?: number }; reply: null };
  'plugin:event|emit': { args: { event: string; payload?: unknown }; reply: null };
  'plugin:event|emit_to': { args: { target: string | { label: string }; event: string; payload?: unknown }; reply: null };

  'plugin:window|get_all_windows': { args?: {}; reply: string[] };
  'plugin:window|title': TesselQuery<string>;
  'plugin:window|inner_size': TesselQuery<TesselSize>;
  'plugin:window|outer_size': TesselQuery<TesselSize>;
  'plugin:window|inner_position': TesselQuery<TesselPosition>;
  'plugin:window|outer_position': TesselQuery<TesselPosition>;
  'plugin:window|scale_factor': TesselQuery<number>;
  'plugin:window|theme': { args?: {}; reply: 'light' | 'dark' };
  'plugin:window|is_fullscreen': TesselQuery<boolean>;
  'plugin:window|is_minimized': TesselQuery<boolean>;
  'plugin:window|is_maximized': TesselQuery<boolean>;
  'plugin:window|is_focused': TesselQuery<boolean>;
  'plugin:window|is_decorated': TesselQuery<boolean>;
  'plugin:window|is_resizable': TesselQuery<boolean>;
  'plugin:window|is_maximizable': TesselQuery<boolean>;
  'plugin:window|is_minimizable': TesselQuery<boolean>;
  'plugin:window|is_closable': TesselQuery<boolean>;
  'plugin:window|is_visible': TesselQuery<boolean>;
  'plugin:window|is_enabled': TesselQuery<boolean>;
  'plugin:window|is_always_on_top': TesselQuery<boolean>;
  'plugin:window|current_monitor': TesselQuery<TesselMonitor | null>;
  'plugin:window|primary_monitor': { args?: {}; reply: TesselMonitor | null };
  'plugin:window|available_monitors': { args?: {}; reply: TesselMonitor[] };
  'plugin:window|monitor_from_point': { args: TesselPosition; reply: TesselMonitor | null };
  'plugin:window|cursor_position': { args?: {}; reply: TesselPosition };
  'plugin:window|activity_name': { args?: {}; reply: null };
  'plugin:window|scene_identifier': { args?: {}; reply: null };
  'plugin:window|internal_toggle_maximize': TesselQuery<null>;

  'plugin:webview|get_all_webviews': { args?: {}; reply: Array<{ label: string; windowLabel: string }> };
  'plugin:webview|webview_position': TesselQuery<TesselPosition>;
  'plugin:webview|webview_size': TesselQuery<TesselSize>;
  'plugin:webview|internal_toggle_devtools': TesselQuery<null>;

  'plugin:path|resolve_directory': { args: { directory: TesselFolder; path?: string }; reply: string };
  'plugin:path|resolve': { args: { paths: string[] }; reply: string };
  'plugin:path|join': { args: { paths: string[] }; reply: string };
  'plugin:path|normalize': { args: { path: string }; reply: string };
  'plugin:path|dirname': { args: { path: string }; reply: string };
  'plugin:path|extname': { args: { path: string }; reply: string };
  'plugin:path|basename': { args: { path: string; ext?: string }; reply: string };
  'plugin:path|is_absolute': { args: { path: string }; reply: boolean };

  'plugin:image|new': { args: { rgba: number[]; width: number; height: number }; reply: number };
  'plugin:image|from_bytes': { args: { bytes: number[] }; reply: number };
  'plugin:image|from_path': { args: { path: string }; reply: number };
  'plugin:image|size': { args: TesselRid; reply: TesselSize };
  'plugin:image|rgba': { args: TesselRid; reply: number[] };
  'plugin:resources|close': { args: TesselRid; reply: null };

  'plugin:menu|new': { args: { kind: TesselMenuKind; options?: TesselMenuOptions }; reply: [rid: number, id: string] };
  'plugin:menu|create_default': { args?: {}; reply: [rid: number, id: string] };
  'plugin:menu|append': { args: TesselRid & { items: TesselItem[] | TesselItem }; reply: null };
  'plugin:menu|prepend': { args: TesselRid & { items: TesselItem[] | TesselItem }; reply: null };
  'plugin:menu|insert': { args: TesselRid & { items: TesselItem[] | TesselItem; position: number }; reply: null };
  'plugin:menu|remove': { args: TesselRid & { item: TesselItem }; reply: null };
  'plugin:menu|remove_at': { args: TesselRid & { position: number }; reply: TesselItem | null };
  'plugin:menu|items': { args: TesselRid; reply: TesselItem[] };
  'plugin:menu|get': { args: TesselRid & { id: string }; reply: TesselItem | null };
  'plugin:menu|popup': { args: TesselRid & { window?: string; at?: TesselPosition }; reply: null };
  'plugin:menu|set_as_app_menu': { args: TesselRid; reply: TesselItem | null };
  'plugin:menu|set_as_window_menu': { args: TesselRid & { window?: string }; reply: TesselItem | null };
  'plugin:menu|set_as_windows_menu_for_nsapp': { args?: {}; reply: null };
  'plugin:menu|set_as_help_menu_for_nsapp': { args?: {}; reply: null };
  'plugin:menu|text': { args: TesselRid; reply: string };
  'plugin:menu|set_text': { args: TesselRid & { text: string }; reply: null };
  'plugin:menu|is_enabled': { args: TesselRid; reply: boolean };
  'plugin:menu|set_enabled': { args: TesselRid & { enabled: boolean }; reply: null };
  'plugin:menu|set_accelerator': { args: TesselRid & { accelerator: string | null }; reply: null };
  'plugin:menu|is_checked': { args: TesselRid; reply: boolean };
  'plugin:menu|set_checked': { args: TesselRid & { checked: boolean }; reply: null };
  'plugin:menu|set_icon': { args: TesselRid & { icon: number | null }; reply: null };

  'plugin:tray|new': { args: { options?: TesselTrayOptions }; reply: [rid: number, id: string] };
  'plugin:tray|get_by_id': { args: { id: string }; reply: number | null };
  'plugin:tray|remove_by_id': { args: { id: string }; reply: boolean };
  'plugin:tray|set_icon': { args: TesselRid & { icon: number | null }; reply: null };
  'plugin:tray|set_menu': { args: TesselRid & { menu: TesselItem | null }; reply: null };
  'plugin:tray|set_tooltip': { args: TesselRid & { tooltip: string | null }; reply: null };
  'plugin:tray|set_title': { args: TesselRid & { title: string | null }; reply: null };
  'plugin:tray|set_visible': { args: TesselRid & { visible: boolean }; reply: null };
  'plugin:tray|set_temp_dir_path': { args: TesselRid & { path: string | null }; reply: null };
  'plugin:tray|set_icon_as_template': { args: TesselRid & { asTemplate: boolean }; reply: null };
  'plugin:tray|set_menu_on_left_click': { args: TesselRid & { onLeft: boolean }; reply: null };
  'plugin:tray|set_show_menu_on_left_click': { args: TesselRid & { onLeft: boolean }; reply: null };
}

/** The native events and their payloads. */
interface TesselEvents {
  /** The site's session cookie is in the store and its cookie file is written. */
  'login-complete': TesselSite;
  /** The site's cookie file could not be written. */
  'login-error': TesselSite;
  /** A menu entry was chosen: its id. */
  menu: string;
  /** A tray icon was clicked. */
  tray: TesselTrayClick;
}

type TesselArgs<K extends keyof TesselCommands> = TesselCommands[K]['args'];

interface TesselBridge {
  invoke<K extends keyof TesselCommands>(
    command: K,
    ...args: {} extends TesselArgs<K> ? [args?: TesselArgs<K>] : [args: TesselArgs<K>]
  ): Promise<TesselCommands[K]['reply']>;
  listen<E extends keyof TesselEvents>(
    event: E,
    handler: (event: { event: E; id: number; payload: TesselEvents[E] }) => void,
  ): Promise<() => Promise<null>>;
  /** Events the pages send each other with emit and emit_to. */
  listen(event: string, handler: (event: { event: string; id: number; payload: unknown }) => void): Promise<() => Promise<null>>;
}

interface Window {
  readonly __TESSEL__?: TesselBridge;
}
