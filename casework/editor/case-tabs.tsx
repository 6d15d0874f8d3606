// The tabs of the case editor, in order. A tab's value is its label, which `?tab=` names.
import type { ReactNode } from 'react';
import type { IndustryTemplate } from '../../core/templates';
import { QuotesTab } from '../../quotes/QuotesTab';
import { FilesTab } from '../files/FilesTab';
import { ItemsTab } from '../items/ItemsTab';
import { ProgressTab } from '../progress/ProgressTab';
import { BasicTab } from './BasicTab';
import { NotesTab } from './NotesTab';
import type { CaseTabProps } from './tab-props';

// What the editor itself lends a tab beyond the case.
export type EditorHooks = { askDelete: () => void };

export type CaseTab = {
  label: (template: IndustryTemplate) => string;
  render: (props: CaseTabProps, editor: EditorHooks) => ReactNode;
};

export const caseTabs: readonly CaseTab[] = [
  { label: () => '基本資料', render: (props) => <BasicTab {...props} /> },
  { label: (template) => template.itemLabel, render: (props) => <ItemsTab {...props} /> },
  { label: () => '報價', render: (props) => <QuotesTab {...props} /> },
  { label: () => '進度與下單', render: (props) => <ProgressTab {...props} /> },
  { label: () => '照片與附件', render: (props) => <FilesTab {...props} /> },
  {
    label: () => '備註',
    render: (props, editor) => <NotesTab {...props} onDelete={editor.askDelete} />,
  },
];

export function tabLabels(template: IndustryTemplate): string[] {
  return caseTabs.map((tab) => tab.label(template));
}

export function initialTab(template: IndustryTemplate, search: string): string {
  const wanted = new URLSearchParams(search).get('tab');
  const labels = tabLabels(template);
  return labels.find((label) => label === wanted) ?? (labels[0] as string);
}
