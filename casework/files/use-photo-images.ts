// Where the tab finds each photo's picture. The desktop program's host serves case files to
// image elements by address, so a photo's bytes never pass through the page's script there, and
// the grid asks for downscaled copies. A plain browser or the phone build keeps its folder itself:
// the grid shows small copies made in the page, each once its frame nears the screen and a few at
// a time, and only the viewer reads a photo at full size. Every object address is released once
// its photo leaves the set or the tab closes.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { CasePhoto } from '../../core/records';
import type { CaseRepository } from '../../core/repository';
import { caseFileAddress } from '../../platform/case-files';
import { isDesktop } from '../../platform/host';
import { makeThumbnail, needsThumbnail } from './photo-thumbnail';

// About twice a grid cell's width on a wide window: sharp on a high-density screen, and a case
// with sixty phone photos holds sixty small pictures rather than sixty 12-megapixel ones.
export const thumbnailSide = 480;

// The longer side of the copies the host makes for the grid: a cell is at most about 300 CSS
// pixels wide (four to a row) and crops its picture to 4:3, so copies of that size, sharp at the
// screen's pixel density, hold a quarter of the pixels of fixed 480-pixel ones on an ordinary
// screen. Steps of 80 keep the host's answers the same from one window size to the next.
export function hostedGridSide(density = window.devicePixelRatio || 1): number {
  const wanted = 320 * Math.min(Math.max(density, 1), 3);
  return Math.ceil(wanted / 80) * 80;
}

// Copies made at once: each holds a full-size picture decoded while it is made.
const makingAtOnce = 2;

// Frames this far below or above the screen get their copy before they scroll into it.
const nearScreen = '50% 0px';

export type PhotoImages = {
  thumbnail: (photo: CasePhoto) => string | undefined;
  full: (photo: CasePhoto) => string | undefined;
  // For the element that shows the photo's thumbnail: its copy is made once it nears the screen.
  frameRef: (photo: CasePhoto) => ((element: Element | null) => void) | undefined;
};

// `original`: the address holds the photo's own bytes, so the viewer can show it as well.
type Made = { key: string; url: string; original: boolean };

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

const keyOf = (folder: string, photo: CasePhoto) =>
  `${folder}\n${photo.relativePath}\n${photo.mimeType}`;

function useThumbnails(
  photos: CasePhoto[],
  folder: string,
  repo: CaseRepository,
  isWanted: boolean,
) {
  const made = useRef(new Map<string, Made>());
  const [shown, setShown] = useState<ReadonlyMap<string, string>>(() => new Map());
  // Ids of the photos whose frames are near the screen; all of them where the engine cannot tell.
  const near = useRef(new Set<string>());
  const canObserve = typeof IntersectionObserver === 'function';
  const [nearness, setNearness] = useState(0);
  const observer = useRef<IntersectionObserver | null>(null);
  const frames = useRef(new Map<string, Element>());
  // What the addresses depend on; a new save of the same photos reads nothing again.
  const set = JSON.stringify(
    isWanted
      ? photos.map((photo) => [photo.id, keyOf(folder, photo), photo.width, photo.height])
      : [],
  );

  useEffect(() => {
    if (!isWanted || !canObserve) return;
    const watching = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const id = (entry.target as HTMLElement).dataset.photoId;
          if (!id) continue;
          if (entry.isIntersecting) near.current.add(id);
          else near.current.delete(id);
        }
        setNearness((n) => n + 1);
      },
      { rootMargin: nearScreen },
    );
    observer.current = watching;
    for (const element of frames.current.values()) watching.observe(element);
    return () => {
      watching.disconnect();
      observer.current = null;
    };
  }, [isWanted, canObserve]);

  // One callback per photo for good: a new one each render would make React detach and attach
  // the frame, and the observer report it again.
  const refs = useRef(new Map<string, (element: Element | null) => void>());
  const frameRef = useCallback((id: string) => {
    let ref = refs.current.get(id);
    if (!ref) {
      ref = (element: Element | null) => {
        const before = frames.current.get(id);
        if (before === element) return;
        if (before) {
          observer.current?.unobserve(before);
          frames.current.delete(id);
          near.current.delete(id);
        }
        if (element) {
          (element as HTMLElement).dataset.photoId = id;
          frames.current.set(id, element);
          observer.current?.observe(element);
        }
      };
      refs.current.set(id, ref);
    }
    return ref;
  }, []);

  // Set by the effect below: starts the copies of frames that came near the screen.
  const pumpRef = useRef<() => void>(() => {});

  useEffect(() => {
    let isCurrent = true;
    const wanted = JSON.parse(set) as [string, string, number, number][];
    const keys = new Map(wanted.map(([id, key]) => [id, key]));
    for (const [id, { key, url }] of made.current) {
      if (keys.get(id) === key) continue;
      URL.revokeObjectURL(url);
      made.current.delete(id);
    }
    setShown(new Map([...made.current].map(([id, { url }]) => [id, url])));
    const isNear = (id: string) => !canObserve || near.current.has(id);
    const makeOne = async ([id, key, width, height]: [string, string, number, number]) => {
      const [, path = '', type = ''] = key.split('\n');
      // One read per task: copying a 5 MB photo holds up the page for a while.
      await nextTask();
      const bytes = await repo.readCaseFile(folder, path).catch(() => null);
      // A read that outlived its set is dropped; a missing file keeps its frame grey.
      if (!isCurrent || !bytes) return;
      const blob = new Blob([bytes as BlobPart], { type });
      const small = needsThumbnail({ width, height }, thumbnailSide)
        ? await makeThumbnail(blob, { width, height }, thumbnailSide)
        : null;
      if (!isCurrent) return;
      const url = URL.createObjectURL(small ?? blob);
      made.current.set(id, { key, url, original: small === null });
      setShown((before) => new Map(before).set(id, url));
    };
    // The photos near the screen, in the grid's order, a few at a time; one that has scrolled
    // away before its turn waits until it comes back.
    const started = new Set<string>();
    let running = 0;
    const pump = () => {
      while (isCurrent && running < makingAtOnce) {
        const next = wanted.find(([id]) => !made.current.has(id) && !started.has(id) && isNear(id));
        if (!next) return;
        started.add(next[0]);
        running++;
        void makeOne(next).finally(() => {
          running--;
          pump();
        });
      }
    };
    pump();
    pumpRef.current = pump;
    return () => {
      isCurrent = false;
      pumpRef.current = () => {};
    };
  }, [set, folder, repo, canObserve]);

  // biome-ignore lint/correctness/useExhaustiveDependencies: runs on every change of nearness
  useEffect(() => pumpRef.current(), [nearness]);

  useEffect(() => {
    const addresses = made.current;
    return () => {
      for (const { url } of addresses.values()) URL.revokeObjectURL(url);
      addresses.clear();
    };
  }, []);

  return { shown, made, frameRef };
}

// The viewer's photo at full size, read when it opens and released when it closes.
function useFullPicture(
  photo: CasePhoto | null,
  folder: string,
  repo: CaseRepository,
  reuse: (photo: CasePhoto) => string | undefined,
) {
  const [full, setFull] = useState<{ id: string; url: string } | null>(null);
  const reused = photo ? reuse(photo) : undefined;
  const wanted = photo && !reused ? [photo.id, photo.relativePath, photo.mimeType] : null;
  const key = wanted ? JSON.stringify(wanted) : '';

  useEffect(() => {
    if (!key) return;
    const [id, path, type] = JSON.parse(key) as [string, string, string];
    let isCurrent = true;
    let url: string | null = null;
    void repo
      .readCaseFile(folder, path)
      .catch(() => null)
      .then((bytes) => {
        if (!isCurrent || !bytes) return;
        url = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
        setFull({ id, url });
      });
    return () => {
      isCurrent = false;
      if (url) URL.revokeObjectURL(url);
      setFull(null);
    };
  }, [key, folder, repo]);

  if (!photo) return undefined;
  return reused ?? (full?.id === photo.id ? full.url : undefined);
}

// `viewing` is the photo the viewer shows, if any.
export function usePhotoImages(
  photos: CasePhoto[],
  folder: string,
  repo: CaseRepository,
  root: string,
  viewing: CasePhoto | null = null,
): PhotoImages {
  const isHosted = isDesktop();
  const { shown, made, frameRef } = useThumbnails(photos, folder, repo, !isHosted);
  const viewed = useFullPicture(isHosted ? null : viewing, folder, repo, (photo) => {
    const thumbnail = made.current.get(photo.id);
    return thumbnail?.original ? thumbnail.url : undefined;
  });
  if (isHosted) {
    const gridSide = hostedGridSide();
    return {
      thumbnail: (photo) => caseFileAddress(root, folder, photo.relativePath, gridSide),
      full: (photo) => caseFileAddress(root, folder, photo.relativePath),
      frameRef: () => undefined,
    };
  }
  return {
    thumbnail: (photo) => shown.get(photo.id),
    full: (photo) => (viewing?.id === photo.id ? viewed : undefined),
    frameRef: (photo) => frameRef(photo.id),
  };
}
