// @vitest-environment node
// Which folder of src/ may import which, checked on the page code itself. Tests and what only they
// use (the folder test/, and test support beside its tests named *.testkit.ts) may reach inside
// other folders to check how parts meet, so they are left out; the page code imports none of them.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const SRC = resolve(dirname(fileURLToPath(import.meta.url)), '..');

interface Import {
  from: string;
  to: string;
  /** Erased from the built code (`import type`, `export type`): it takes part in no cycle. */
  typeOnly: boolean;
}

const isTestCode = (path: string) => /\.(test|testkit)\.tsx?$/.test(path) || path.startsWith('test/');
const isPageCode = (path: string) => /\.tsx?$/.test(path) && !isTestCode(path);

function pageCode(dir = SRC): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return pageCode(path);
    const rel = relative(SRC, path);
    return isPageCode(rel) ? [rel] : [];
  });
}

/** The module of src/ a specifier names, or null for a package or a file that is not code. */
function target(from: string, spec: string): string | null {
  const named = spec.startsWith('@/') ? join(SRC, spec.slice(2)) : spec.startsWith('.') ? resolve(SRC, dirname(from), spec) : null;
  if (!named) return null;
  // A specifier may name the built file (.js) of a module written in TypeScript.
  const base = named.replace(/\.m?jsx?$/, '');
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts'), join(base, 'index.tsx')]) {
    if (/\.tsx?$/.test(candidate) && existsSync(candidate) && statSync(candidate).isFile()) return relative(SRC, candidate);
  }
  return null;
}

// Static imports and re-exports (one statement may span lines), and dynamic imports, their
// specifier in quotes or a template literal.
const STATIC = /^\s*(?:import|export)\s+(type\s+)?(?:[^'";]*?\sfrom\s+)?['"]([^'"]+)['"]/gm;
const DYNAMIC = /\bimport\(\s*(['"`])((?:(?!\1).)+)\1\s*\)/g;
/** A dynamic import whose specifier is computed: its target is "?" and the specifier. */
const UNREADABLE = '?';

/** The imports of one file's source. */
function importsOf(from: string, source: string): Import[] {
  const found: Import[] = [];
  for (const m of source.matchAll(STATIC)) {
    const to = target(from, m[2]);
    if (to) found.push({ from, to, typeOnly: !!m[1] });
  }
  for (const m of source.matchAll(DYNAMIC)) {
    const to = m[1] === '`' && m[2].includes('${') ? UNREADABLE + m[2] : target(from, m[2]);
    if (to) found.push({ from, to, typeOnly: false });
  }
  return found;
}

const imports: Import[] = pageCode().flatMap((from) => importsOf(from, readFileSync(join(SRC, from), 'utf8')));

const crossing = (fromDir: string, isAllowed: (to: string) => boolean) =>
  imports.filter((i) => i.from.startsWith(fromDir) && !isAllowed(i.to)).map((i) => `${i.from} → ${i.to}`);

/** Each cycle once, as the path round it. */
function cycles(): string[] {
  const next = new Map<string, string[]>();
  for (const i of imports) if (!i.typeOnly) next.set(i.from, [...(next.get(i.from) ?? []), i.to]);
  const done = new Set<string>();
  const path: string[] = [];
  const found: string[] = [];
  const visit = (module: string) => {
    const at = path.indexOf(module);
    if (at >= 0) return void found.push([...path.slice(at), module].join(' → '));
    if (done.has(module)) return;
    path.push(module);
    for (const to of next.get(module) ?? []) visit(to);
    path.pop();
    done.add(module);
  };
  for (const module of next.keys()) visit(module);
  return found;
}

describe('imports between the folders of src/', () => {
  it('are read from the page code', () => {
    expect(imports.some((i) => i.from === 'pages/control/ControlPage.tsx' && i.to === 'features/console/index.ts')).toBe(true);
    expect(imports.some((i) => i.from === 'pages/appDialogs.ts' && i.to === 'features/help/HelpDialog.tsx')).toBe(true);
  });

  it.each([
    ['a static import', "import { a } from './commands';", ['features/console/commands.ts']],
    ['a specifier written with .js', "import { a } from './commands.js';\nexport * from '../console/types.js';", ['features/console/commands.ts', 'features/console/types.ts']],
    ['a late import in quotes', "const m = await import('./commands');", ['features/console/commands.ts']],
    ['a late import written as a template literal', 'const m = await import(`./commands`);', ['features/console/commands.ts']],
    ['a late import with a computed part (cannot be read: named)', 'const m = await import(`./${name}`);', ['?./${name}']],
  ])('are read from %s', (_n, source, to) => {
    expect(importsOf('features/console/x.ts', source).map((i) => i.to)).toEqual(to);
  });

  it.each([
    ['features/console/fakeRow.tsx', true],
    ['features/console/controller/fakeService.testkit.ts', false],
    ['features/console/commands.test.ts', false],
    ['test/fakeSocket.ts', false],
  ])('%s is page code: %s', (path, expected) => {
    expect(isPageCode(path)).toBe(expected);
  });

  it('go one way: shared components import no feature or page, providers no component, the UI kit nothing outside itself', () => {
    expect({
      components: crossing('components/', (to) => !/^(features|pages)\//.test(to)),
      providers: crossing('providers/', (to) => !/^(components|features|pages)\//.test(to)),
      uiKit: crossing('components/ui/', (to) => to.startsWith('components/ui/')),
    }).toEqual({ components: [], providers: [], uiKit: [] });
  });

  it('can all be read, and reach no test code', () => {
    expect(imports.filter((i) => i.to.startsWith(UNREADABLE) || isTestCode(i.to)).map((i) => `${i.from} → ${i.to}`)).toEqual([]);
  });

  it('reach the console through its index only', () => {
    const inner = imports.filter((i) => !i.from.startsWith('features/console/') && i.to.startsWith('features/console/') && i.to !== 'features/console/index.ts');
    expect(inner.map((i) => `${i.from} → ${i.to}`)).toEqual([]);
  });

  it('form no cycle, counting the imports made late', () => {
    expect(cycles()).toEqual([]);
  });
});
