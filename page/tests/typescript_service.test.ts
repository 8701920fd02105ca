import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { libraryFolder, outOfStepText, TypeScriptService, type SourceText } from "../src/workers/tools/typescript_service";

declare const TYPESCRIPT_LIB_FOLDER: string;

// The pinned TypeScript's own libraries, served as the page serves them.
const libraries: SourceText[] = readdirSync(TYPESCRIPT_LIB_FOLDER)
  .filter((name) => name.startsWith("lib") && name.endsWith(".d.ts"))
  .map((name) => ({ path: libraryFolder + name, text: readFileSync(join(TYPESCRIPT_LIB_FOLDER, name), "utf8") }));

const math = "export function add(a: number, b: number): number {\n  return a + b;\n}\n/** The circle's constant. */\nexport const tau = 6.283;\n";
const main = 'import { add, tau } from "./lib/math";\nconst total: number = add("1", tau);\n';

function service(files: SourceText[], root = "/p"): TypeScriptService {
  const made = new TypeScriptService();
  made.handle({ kind: "libraries", libraries });
  made.handle({ kind: "project", root, files });
  return made;
}

test("diagnostics, hover, completion and definition reach across project files", () => {
  const ts = service([
    { path: "/p/lib/math.ts", text: math },
    { path: "/p/main.ts", text: main },
  ]);
  const errors = ts.diagnostics("/p/main.ts", main);
  assert.equal(errors.length, 1);
  assert.match(errors[0]!.message, /'string' is not assignable to parameter of type 'number'/);
  assert.equal(main.slice(errors[0]!.from, errors[0]!.to), '"1"');

  const edited = `${main}add(1, 2).toFix`;
  const names = ts.completions("/p/main.ts", edited, edited.length).map((entry) => entry.label);
  assert.ok(names.includes("toFixed"), "members of the other file's return type");
  const top = ts.completions("/p/main.ts", "import * as m from './lib/math';\nm.", 35).map((entry) => entry.label);
  assert.deepEqual(top.sort(), ["add", "tau"]);

  const hover = ts.hover("/p/main.ts", main, main.indexOf("tau", 60));
  assert.equal(hover?.text, "(alias) const tau: 6.283\nimport tau\n\nThe circle's constant.");

  assert.deepEqual(ts.definition("/p/main.ts", main, main.indexOf("add(")), {
    path: "/p/lib/math.ts",
    at: 16,
    line: 1,
    column: 16,
    length: 3,
  });
  // A name of the standard library has no file to open.
  assert.equal(ts.definition("/p/main.ts", "Math.max(1, 2);", 6), null);
});

test("the editor's text wins over the snapshot's and a new snapshot replaces the old", () => {
  const ts = service([
    { path: "/p/lib/math.ts", text: math },
    { path: "/p/main.ts", text: main },
  ]);
  const fixed = main.replace('"1"', "1");
  assert.deepEqual(ts.diagnostics("/p/main.ts", fixed), []);
  ts.handle({ kind: "project", root: "/p", files: [{ path: "/p/main.ts", text: fixed }] });
  assert.match(ts.diagnostics("/p/main.ts", fixed)[0]!.message, /Cannot find module '.\/lib\/math'/);
});

test("the root's settings apply over the defaults", () => {
  const loose = "export function f(x) { return x; }\n";
  const cases: { name: string; files: SourceText[]; errors: number }[] = [
    { name: "no settings", files: [], errors: 0 },
    { name: "strict tsconfig", files: [{ path: "/p/tsconfig.json", text: '{ "compilerOptions": { "strict": true } }' }], errors: 1 },
    { name: "comments in settings", files: [{ path: "/p/tsconfig.json", text: '{ // strict\n "compilerOptions": { "noImplicitAny": true, } }' }], errors: 1 },
    { name: "settings that do not parse", files: [{ path: "/p/tsconfig.json", text: "{ strict" }], errors: 0 },
    { name: "a nested folder's settings", files: [{ path: "/p/sub/tsconfig.json", text: '{ "compilerOptions": { "strict": true } }' }], errors: 0 },
  ];
  const ts = service([]);
  for (const c of cases) {
    ts.handle({ kind: "project", root: "/p", files: [...c.files, { path: "/p/f.ts", text: loose }] });
    assert.equal(ts.diagnostics("/p/f.ts", loose).length, c.errors, c.name);
  }
});

test("JavaScript, JSX and untitled documents get help too", () => {
  const ts = service([{ path: "/p/util.js", text: "export function twice(n) { return n * 2; }\n" }]);
  const jsx = 'import { twice } from "./util.js";\nconst view = <b>{twice(2)}</b>;\n';
  assert.deepEqual(ts.diagnostics("/p/view.jsx", jsx), []);
  assert.ok(ts.completions("/p/view.jsx", `${jsx}twice.`, jsx.length + 6).some((entry) => entry.label === "call"));
  const broken = "let x = ;";
  assert.equal(ts.diagnostics("/__inkhollow_untitled__/doc-1.ts", broken)[0]?.message, "Expression expected.");
});

test("a document kept up by changes answers as the same text given whole", () => {
  const start = "export function f(a: number): number {\n  return a;\n}\nconst n: number = f(1);\n";
  // Each step changes the text before it: typing into a call, a wrong argument, a deleted line.
  const steps = [
    { from: start.indexOf("1);"), to: start.indexOf("1);") + 1, insert: '"1"' },
    { from: 0, to: 0, insert: "// note\n" },
    { from: 0, to: 8, insert: "" },
    { from: start.indexOf("  return"), to: start.indexOf("  return") + 12, insert: "  return a + 1;\n  " },
  ];
  const kept = service([{ path: "/p/f.ts", text: start }]);
  const whole = service([]);
  let text = start;
  kept.diagnostics("/p/f.ts", text);
  for (const step of steps) {
    const edit = { ...step, length: text.length };
    text = text.slice(0, step.from) + step.insert + text.slice(step.to);
    const messages = (answers: { message: string }[]) => answers.map((answer) => answer.message);
    assert.deepEqual(messages(kept.diagnostics("/p/f.ts", edit)), messages(whole.diagnostics("/p/f.ts", text)), step.insert);
    const at = text.indexOf("f(1") >= 0 ? text.indexOf("f(1") : text.indexOf("f(");
    assert.deepEqual(kept.hover("/p/f.ts", { from: 0, to: 0, insert: "", length: text.length }, at), whole.hover("/p/f.ts", text, at));
  }
  assert.throws(() => kept.diagnostics("/p/f.ts", { from: 0, to: 0, insert: "x", length: text.length + 1 }), { message: outOfStepText });
  assert.throws(() => kept.diagnostics("/p/never.ts", { from: 0, to: 0, insert: "x", length: 0 }), { message: outOfStepText });
});
