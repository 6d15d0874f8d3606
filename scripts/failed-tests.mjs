// Names every failed test from the reports in test-results/, so the last lines of a
// long run say what broke without scrolling back through thousands of lines.
import { existsSync, readFileSync } from 'node:fs';
import { stripVTControlCharacters } from 'node:util';

const read = (file) => (existsSync(file) ? readFileSync(file, 'utf8') : '');
const json = (file) => {
  try {
    return JSON.parse(read(file));
  } catch {
    return null;
  }
};
const firstLine = (text) =>
  String(text ?? '')
    .split('\n')
    .find((l) => l.trim()) ?? '';

const failures = [];

// ctest closes with "The following tests FAILED:" and one indented line per test.
const host = read('test-results/host.log').split('\n');
const from = host.findIndex((l) => l.startsWith('The following tests FAILED:'));
if (from >= 0) {
  for (const line of host.slice(from + 1)) {
    if (!/^\s+\d+ - /.test(line)) break;
    failures.push(`host: ${line.trim()}`);
  }
}

for (const file of json('test-results/unit.json')?.testResults ?? []) {
  for (const test of file.assertionResults ?? []) {
    if (test.status === 'failed') {
      failures.push(
        `page: ${file.name.replace(`${process.cwd()}/`, '')} › ${test.fullName}\n     ${firstLine(test.failureMessages?.[0])}`,
      );
    }
  }
}

const walk = (suite, path) => {
  for (const spec of suite.specs ?? []) {
    if (spec.ok) continue;
    const error = spec.tests?.flatMap((t) => t.results ?? []).find((r) => r.error)?.error?.message;
    failures.push(
      `browser: ${[...path, spec.title].join(' › ')}\n     ${stripVTControlCharacters(firstLine(error))}`,
    );
  }
  for (const child of suite.suites ?? []) walk(child, [...path, child.title]);
};
for (const suite of json('test-results/browser.json')?.suites ?? []) walk(suite, [suite.title]);

// TAP: "not ok N - name"; a suite that failed is listed along with its failing tests.
for (const line of read('test-results/desktop.tap').split('\n')) {
  const m = /^\s*not ok \d+ - (.*)$/.exec(line);
  if (m) failures.push(`desktop: ${m[1]}`);
}

for (const failure of failures) console.log(`!! ${failure}`);
