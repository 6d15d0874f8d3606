import { describe, expect, test } from 'vitest';
import { caseStatusLabels } from './records';
import { curtainTemplate, genericTemplate, templateFor } from './templates';

describe('templateFor', () => {
  test.each([
    ['curtain', curtainTemplate],
    ['generic', genericTemplate],
    ['', curtainTemplate],
    ['woodwork', curtainTemplate],
    [undefined, curtainTemplate],
    [null, curtainTemplate],
  ])('%j gives the %s template', (industry, template) => {
    expect(templateFor(industry)).toBe(template);
  });
});

test('only the curtain trade expands order lines from its windows', () => {
  expect(curtainTemplate.expandOrderItems).toBeTypeOf('function');
  expect(genericTemplate.expandOrderItems).toBeNull();
});

test('the generic trade renames the eight stages between new and closed', () => {
  const renamed = Object.keys(genericTemplate.defaultStatusLabels);
  expect(renamed).toEqual(Object.keys(caseStatusLabels).slice(1, 9));
});
