import { invoke, isDesktop, NOT_DESKTOP_MESSAGE } from './host';

// The host's opener accepts only these; refusing others here keeps a bad address from ever
// reaching window.open as a script URL.
const EXTERNAL_PROTOCOLS = new Set(['http:', 'https:', 'mailto:', 'tel:']);

// Opens a web, mail or phone address in the system's default application (a new tab in a
// plain browser).
export async function openExternal(url: string): Promise<void> {
  const protocol = protocolOf(url);
  if (!protocol || !EXTERNAL_PROTOCOLS.has(protocol)) {
    throw new Error(`無法開啟這個位址：${url}`);
  }
  if (isDesktop()) {
    await invoke('plugin:opener|open_url', { url });
    return;
  }
  if (protocol === 'http:' || protocol === 'https:') {
    window.open(url, '_blank', 'noopener,noreferrer');
  } else {
    // Mail and phone addresses hand off to the system without leaving the page; a new tab
    // would only stay behind empty.
    window.open(url, '_self');
  }
}

function protocolOf(url: string): string | undefined {
  try {
    return new URL(url).protocol;
  } catch {
    return undefined;
  }
}

// Hands a file in the data folder to the system's default application for its type.
export async function openPath(path: string): Promise<void> {
  if (!isDesktop()) throw new Error(NOT_DESKTOP_MESSAGE);
  try {
    await invoke('plugin:opener|open_path', { path });
  } catch (reason) {
    throw new Error(openFailureMessage(reason instanceof Error ? reason.message : String(reason)));
  }
}

// What the host refuses to hand to another program, whatever is asked: a file that would run
// rather than open, and anything outside the data folder.
const refusedKinds = new Map([
  ['desktop entry', '程式捷徑'],
  ['program', '執行檔'],
  ['script', '指令碼'],
  ['web page', '網頁檔'],
]);

// The system says these in English (GLib's words, or the host's own refusals); the shop reads
// what to do, support the original. Anything else passes as it is.
export function openFailureMessage(text: string): string {
  if (text === 'open refused: outside the data folder') {
    return `這個檔案不在資料夾裡，已拒絕開啟（${text}）`;
  }
  const refused = /^open refused: (.+)$/s.exec(text)?.[1];
  if (refused !== undefined) {
    const kind = refusedKinds.get(refused);
    return `基於安全，不直接開啟這類檔案${kind ? `：它是${kind}` : ''}（${text}）`;
  }
  if (
    /no application is registered|no default application|failed to find default application/i.test(
      text,
    )
  ) {
    return `這台電腦沒有可以開啟這種檔案的程式：請安裝能開啟它的程式後再試一次（${text}）`;
  }
  if (/no such file or directory/i.test(text)) {
    return `找不到檔案：它可能已被移走或刪除（${text}）`;
  }
  return text;
}
