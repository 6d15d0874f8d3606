// Where the tab finds each photo's picture. The desktop program's host serves case files to
// image elements by address, so a photo's bytes never pass through the page's script there, and
// the grid asks for downscaled copies. A plain browser keeps its folder in memory: the bytes are
// read and shown through object addresses, each released once its photo leaves the set or the
// tab closes.
import { useEffect, useRef, useState } from 'react';
import type { CasePhoto } from '../../core/records';
import type { CaseRepository } from '../../core/repository';
import { caseFileAddress } from '../../platform/case-files';
import { isDesktop } from '../../platform/host';

// About twice a grid cell's width on a wide window: sharp on a high-density screen, and a case
// with sixty phone photos holds sixty small pictures rather than sixty 12-megapixel ones.
export const thumbnailSide = 480;

export type PhotoImages = {
  thumbnail: (photo: CasePhoto) => string | undefined;
  full: (photo: CasePhoto) => string | undefined;
};

type Made = { key: string; url: string };

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

function useObjectAddresses(
  photos: CasePhoto[],
  folder: string,
  repo: CaseRepository,
  isWanted: boolean,
): ReadonlyMap<string, string> {
  const made = useRef(new Map<string, Made>());
  const [shown, setShown] = useState<ReadonlyMap<string, string>>(() => new Map());
  // What the addresses depend on; a new save of the same photos reads nothing again.
  const set = JSON.stringify(
    isWanted ? photos.map((photo) => [photo.id, photo.relativePath, photo.mimeType]) : [],
  );

  useEffect(() => {
    let isCurrent = true;
    const wanted = JSON.parse(set) as [string, string, string][];
    const keys = new Map(wanted.map(([id, path, type]) => [id, `${folder}\n${path}\n${type}`]));
    for (const [id, { key, url }] of made.current) {
      if (keys.get(id) === key) continue;
      URL.revokeObjectURL(url);
      made.current.delete(id);
    }
    setShown(new Map([...made.current].map(([id, { url }]) => [id, url])));
    // One picture per task: a folder in memory answers at once, and copying ten 5 MB photos in
    // one go would hold up the page for a third of a second.
    const readAll = async () => {
      for (const [id, path, type] of wanted) {
        if (made.current.has(id)) continue;
        await nextTask();
        const bytes = await repo.readCaseFile(folder, path).catch(() => null);
        // A read that outlived its set is dropped; a missing file keeps its frame grey.
        if (!isCurrent) return;
        if (!bytes) continue;
        const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
        made.current.set(id, { key: keys.get(id) as string, url });
        setShown((before) => new Map(before).set(id, url));
      }
    };
    void readAll();
    return () => {
      isCurrent = false;
    };
  }, [set, folder, repo]);

  useEffect(() => {
    const addresses = made.current;
    return () => {
      for (const { url } of addresses.values()) URL.revokeObjectURL(url);
      addresses.clear();
    };
  }, []);

  return shown;
}

export function usePhotoImages(
  photos: CasePhoto[],
  folder: string,
  repo: CaseRepository,
  root: string,
): PhotoImages {
  const isHosted = isDesktop();
  const objects = useObjectAddresses(photos, folder, repo, !isHosted);
  if (isHosted) {
    return {
      thumbnail: (photo) => caseFileAddress(root, folder, photo.relativePath, thumbnailSide),
      full: (photo) => caseFileAddress(root, folder, photo.relativePath),
    };
  }
  return { thumbnail: (photo) => objects.get(photo.id), full: (photo) => objects.get(photo.id) };
}
