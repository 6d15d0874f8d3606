import { describe, expect, test } from 'vitest';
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
