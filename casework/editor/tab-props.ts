// What the case editor hands each of its tabs. A tab changes the case only through `patch`,
// which merges fields into the editor's working copy (a tab changing a list hands in the whole list).
import type { CaseRecord } from '../../core/records';
import type { CaseEntry, CaseRepository } from '../../core/repository';
import type { IndustryTemplate } from '../../core/templates';

export type CasePatch = (fields: Partial<CaseRecord>) => void;

export type CaseTabProps = {
  draft: CaseRecord;
  patch: CasePatch;
  entry: CaseEntry;
  template: IndustryTemplate;
  // Empty text when the case's customer is not in the book.
  customerName: string;
  customerPhone: string;
  repo: CaseRepository;
  // Patches the working copy with `fields` and stores all of it at once; false when nothing was
  // stored (a failed save has already been reported).
  storeNow: (fields: Partial<CaseRecord>) => Promise<boolean>;
};
