// An image element the page no longer shows keeps its decoded picture until the script engine
// collects the element, which an idle page may put off for a long time: the grid of a case with
// sixty photos would stay in memory after the case is closed. Letting go of each address once the
// element has left the page frees the pictures at once.
export function releaseImagesOnLeave(element: Element | null): (() => void) | undefined {
  if (!element) return undefined;
  return () => {
    // Looked at after the commit: a remount in development keeps the element in the page.
    setTimeout(() => {
      if (element.isConnected) return;
      const images =
        element instanceof HTMLImageElement ? [element] : element.querySelectorAll('img');
      for (const image of images) image.removeAttribute('src');
    });
  };
}
