// Handing a file the page made to the user when there is no host to save it: the phone's share
// sheet (AirDrop, LINE, mail, "儲存到檔案") where there is one, else a download.

export function downloadFile(bytes: Uint8Array, fileName: string, type: string): void {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.click();
  // The download reads the address after this task; a minute is ample.
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

export type HandedOver = 'shared' | 'downloaded' | 'cancelled';

export async function shareOrDownload(
  bytes: Uint8Array,
  fileName: string,
  type: string,
): Promise<HandedOver> {
  const file = new File([bytes as BlobPart], fileName, { type });
  const canShare =
    typeof navigator !== 'undefined' &&
    typeof navigator.share === 'function' &&
    navigator.canShare?.({ files: [file] }) === true;
  if (canShare) {
    try {
      await navigator.share({ files: [file], title: fileName });
      return 'shared';
    } catch (error) {
      // Closing the sheet is a choice, not a failure.
      if (error instanceof DOMException && error.name === 'AbortError') return 'cancelled';
      // A sheet that refuses (no user gesture left after a long build) still gets a download.
    }
  }
  downloadFile(bytes, fileName, type);
  return 'downloaded';
}
