import { describe, expect, test } from 'vitest';
import { checkPath, isPlainName, isStorageError, StorageError } from './folder-storage';

describe('checkPath', () => {
  test.each([
    'settings.json',
    'cases/VSC-20260919-0001_王小姐/case.json',
    'cases/a b/photos/x.jpg',
    'odd\\name',
    '..hidden/...',
  ])('accepts %j unchanged', (path) => {
    expect(checkPath(path)).toBe(path);
  });

  test.each([
    '',
    '/etc/passwd',
    'C:/data',
    'c:relative',
    '../outside',
    'cases/../settings.json',
    './settings.json',
    'cases/./x',
    'cases//x',
    'cases/',
    '.',
  ])('refuses %j as an invalid path', (path) => {
    expect(() => checkPath(path)).toThrow(
      expect.objectContaining({
        name: 'StorageError',
        code: 'invalid-path',
        message: `不合法的路徑：${path}`,
      }),
    );
  });
});

test.each([
  ['VSC-20260919-0001_王小姐', true],
  ['..hidden', true],
  ['...', true],
  ['a b.pdf', true],
  ['', false],
  ['.', false],
  ['..', false],
  ['cases/VSC-1', false],
  ['VSC-1/', false],
  ['..\\settings.json', false],
  ['VSC-1\0', false],
])('%j is one plain name: %s', (name, plain) => {
  expect(isPlainName(name)).toBe(plain);
});

test('a storage error is an Error of its own name, an I/O failure unless told otherwise', () => {
  const error = new StorageError('寫入失敗');
  expect(error).toBeInstanceOf(Error);
  expect([error.name, error.code, error.message]).toEqual(['StorageError', 'io', '寫入失敗']);
  expect(isStorageError(new StorageError('x', 'conflict'), 'conflict')).toBe(true);
  expect(isStorageError(error, 'conflict')).toBe(false);
  expect(isStorageError(new Error('x'))).toBe(false);
});
