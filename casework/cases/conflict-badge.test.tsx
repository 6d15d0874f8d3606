import { fireEvent, screen, within } from '@testing-library/react';
import { expect, test, vi } from 'vitest';
import { renderInFolder } from '../testing';
import { CaseList } from './CaseList';

const copy = 'case.sync-conflict-20260919-101530-ABCDEF7.json';

test('a case with a sync conflict copy is marked in the list and on the board', async () => {
  await renderInFolder(<CaseList onOpenCase={vi.fn()} />, {
    cases: [{ title: '客廳窗簾' }, { title: '主臥捲簾' }],
    prepare: (storage) => storage.writeText(`cases/VSC-20260910-0002_王小姐/${copy}`, '{}'),
  });
  const rowOf = (title: string) => {
    const row = screen.getByText(title, { exact: false }).closest('tr');
    if (!row) throw new Error(`no row for ${title}`);
    return within(row);
  };
  expect(rowOf('主臥捲簾').getByText('有衝突副本')).toBeInTheDocument();
  expect(rowOf('客廳窗簾').queryByText('有衝突副本')).not.toBeInTheDocument();

  fireEvent.click(screen.getByRole('button', { name: '看板' }));
  const cardOf = async (title: string) =>
    (await screen.findByText(title, { selector: '.case-board__title' })).closest('button');
  expect(await cardOf('主臥捲簾')).toHaveTextContent('有衝突副本');
  expect(await cardOf('客廳窗簾')).not.toHaveTextContent('有衝突副本');
});
