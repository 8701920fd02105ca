import { EditorState } from "@codemirror/state";
import { ensureSyntaxTree, syntaxHighlighting, defaultHighlightStyle, foldGutter, indentOnInput, bracketMatching } from "@codemirror/language";
import { javascript } from "@codemirror/lang-javascript";
import { LanguageSupport } from "@codemirror/language";
const bl = +process.argv[3];
function tsLang() { const s = javascript({ typescript: true }); return bl ? new LanguageSupport(s.language.configure({ bufferLength: bl }), s.support) : s; }
import { history } from "@codemirror/commands";
const lines = [];
for (let n = 0; n < 100000; n++) lines.push(`export function f${n}(value: number): string { return \`\${value + ${n}}\`; }`);
const ts = process.argv[2] === "ts";
let state = EditorState.create({ doc: lines.join("\n"), extensions: [history(), ...(ts ? [tsLang()] : [])] });
const p0 = performance.now(); if (ts) ensureSyntaxTree(state, +process.argv[5] || 105000, 1e9); const parseMs = performance.now() - p0;
globalThis.gc();
const before = process.memoryUsage().heapUsed;
const t0 = performance.now();
for (let k = 0; k < 300; k++) state = state.update({ changes: { from: +process.argv[4] + k, insert: "a" }, selection: { anchor: +process.argv[4] + k + 1 }, userEvent: "input.type" }).state;
const t1 = performance.now();
const after = process.memoryUsage().heapUsed;
console.log("buffer", bl, "at", process.argv[4], "parse ms", parseMs.toFixed(0), "per key KB", ((after - before) / 300 / 1024).toFixed(1), "ms", ((t1 - t0) / 300).toFixed(2));
