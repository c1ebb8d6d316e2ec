// @vitest-environment node
// Which folder of src/ may import which, checked on the page code itself. Tests and what only they
// use (the folder test/, and test support beside its tests named *.testkit.ts) may reach inside
// other folders to check how parts meet, so they are left out; the page code imports none of them.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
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

/** A dynamic import whose specifier is computed: its target is "?" and the specifier. */
const UNREADABLE = '?';

/**
 * The imports of one file's source, read by the TypeScript parser: static imports and re-exports,
 * and dynamic imports, their specifier in quotes or a template literal.
 */
function importsOf(from: string, source: string): Import[] {
  const found: Import[] = [];
  const add = (to: string | null, typeOnly: boolean) => to && found.push({ from, to, typeOnly });
  const visit = (node: ts.Node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier && ts.isStringLiteral(node.moduleSpecifier)) {
      const typeOnly = ts.isImportDeclaration(node) ? !!node.importClause?.isTypeOnly : node.isTypeOnly;
      add(target(from, node.moduleSpecifier.text), typeOnly);
    } else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword) {
      const [spec] = node.arguments;
      if (spec && ts.isStringLiteralLike(spec)) add(target(from, spec.text), false);
      else add(UNREADABLE + (spec ? spec.getText() : ''), false);
    }
    ts.forEachChild(node, visit);
  };
  visit(ts.createSourceFile(from, source, ts.ScriptTarget.Latest, true, from.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS));
  return found;
}

const imports: Import[] = pageCode().flatMap((from) => importsOf(from, readFileSync(join(SRC, from), 'utf8')));

/** A part not known from the source (a variable, a call): it may be anything, a separator included. */
const ANY = '\u0000';
/** At most this many readings of one expression (each choice of a condition doubles them). */
const READINGS = 64;

/**
 * The texts an expression may make, as far as the source tells: literals as they are, a template or
 * a sum joined, either side of a condition, and the parts of a call joined by "/" (the path helpers
 * take the segments of a path as their arguments). What the source does not tell is ANY.
 */
function readings(node: ts.Node): string[] {
  const join = (parts: string[][], by: string) =>
    parts.reduce<string[]>((acc, part) => acc.flatMap((a) => part.map((p) => (a === '' ? p : `${a}${by}${p}`))).slice(0, READINGS), ['']);
  if (ts.isStringLiteralLike(node)) return [node.text];
  if (ts.isParenthesizedExpression(node) || ts.isAsExpression(node)) return readings(node.expression);
  if (ts.isTemplateExpression(node)) return join([[node.head.text], ...node.templateSpans.flatMap((span) => [readings(span.expression), [span.literal.text]])], '');
  if (ts.isBinaryExpression(node) && node.operatorToken.kind === ts.SyntaxKind.PlusToken) return join([readings(node.left), readings(node.right)], '');
  if (ts.isConditionalExpression(node)) return [...readings(node.whenTrue), ...readings(node.whenFalse)].slice(0, READINGS);
  if (ts.isCallExpression(node)) return node.arguments.length === 0 ? [ANY] : join(node.arguments.map(readings), '/');
  return [ANY];
}

/** The screen paths: the verse, clear, emphasis and reset calls, and the output switch. */
const SCREEN_PATH = /scripture\/+(override|clear|highlight|reset)\b|(^|\/)output\/+(on\b|off\b|\u0000)/;

/** The expressions of a source that may make a screen path, as written. */
function screenPaths(path: string, source: string): string[] {
  const found: string[] = [];
  const visit = (node: ts.Node) => {
    const pathLike = ts.isStringLiteralLike(node) || ts.isTemplateExpression(node) || ts.isCallExpression(node) || (ts.isBinaryExpression(node) && node.operatorToken.kind === ts.SyntaxKind.PlusToken);
    if (pathLike && readings(node).some((text) => SCREEN_PATH.test(text.replace(/\/{2,}/g, '/')))) {
      found.push(node.getText());
      return;
    }
    ts.forEachChild(node, visit);
  };
  visit(ts.createSourceFile(path, source, ts.ScriptTarget.Latest, true, path.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS));
  return found;
}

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
    ['a late import with a computed part (cannot be read: named)', 'const m = await import(`./${name}`);', ['?`./${name}`']],
    ['a late import with a comment inside', "const m = await import(/* the list */ './commands');\nconst n = await import(\n  // the types\n  './types'\n);", ['features/console/commands.ts', 'features/console/types.ts']],
    ['a specifier right after from', 'import { a } from"./commands";\nexport{b}from\'./types\';', ['features/console/commands.ts', 'features/console/types.ts']],
    ['an import after another statement on its line', "const x = 1; import { a } from './commands'; export * from './types';", ['features/console/commands.ts', 'features/console/types.ts']],
    ['no import in a string or a comment', "const s = \"import { a } from './commands'\"; // import('./types')", []],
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
    // The one computed import loads again, under an address of its own, a dialog's module whose fetch
    // failed; that module's own import is read where it is made.
    const retry = (i: Import) => i.from === 'components/late/dialogCode.ts' && i.to === `${UNREADABLE}url`;
    expect(imports.filter((i) => (i.to.startsWith(UNREADABLE) && !retry(i)) || isTestCode(i.to)).map((i) => `${i.from} → ${i.to}`)).toEqual([]);
  });

  it('reach the console through its index only', () => {
    const inner = imports.filter((i) => !i.from.startsWith('features/console/') && i.to.startsWith('features/console/') && i.to !== 'features/console/index.ts');
    expect(inner.map((i) => `${i.from} → ${i.to}`)).toEqual([]);
  });

  it('reach the service\'s screen endpoints only through the room\'s sender, which alone names their paths', () => {
    const endpoints = 'features/console/room/endpoints.ts';
    const sender = 'features/console/room/sender.ts';
    expect(imports.filter((i) => i.to === endpoints && i.from !== sender).map((i) => `${i.from} → ${i.to}`)).toEqual([]);
    // Nor does any other page code build their paths, however (the help page only shows one to the reader).
    const naming = pageCode()
      .filter((f) => f !== endpoints && f !== 'features/help/HelpContent.tsx')
      .flatMap((f) => screenPaths(f, readFileSync(join(SRC, f), 'utf8')).map((text) => `${f}: ${text}`));
    expect(naming).toEqual([]);
    expect(screenPaths(endpoints, readFileSync(join(SRC, endpoints), 'utf8'))).toHaveLength(5);
  });

  it.each([
    ['a literal path', "fetch('/api/scripture/override/' + s)", true],
    ['a path helper with the segments apart', "serviceUrl('/api/scripture', 'clear', session)", true],
    ['the control helper with the output and its state', "keyed(s, k, control(session, 'output', on ? 'on' : 'off'))", true],
    ['the control helper with a state not written here', "control(session, 'output', state)", true],
    ['a template split inside words', 'fetch(`${API}/api/scrip${"ture"}/high${\'light\'}/${s}`)', true],
    ['a template with a literal in its hole', "fetch(`${API}/api/scripture/${'reset'}/${s}`)", true],
    ['a template split at a slash', 'fetch(`${API}/api/scripture/` + `highlight/${s}`)', true],
    ['the banner and the range calls', "serviceUrl('/api/scripture/banner', s); serviceUrl('/api/scripture/range', b, c)", false],
    ['words in a toast', "toast(`${plural(n, 'output')} using it now`)", false],
  ])('a screen path is found in %s: %s', (_n, source, found) => {
    expect(screenPaths('x.ts', source).length > 0).toBe(found);
  });

  it('form no cycle, counting the imports made late', () => {
    expect(cycles()).toEqual([]);
  });
});
