// Bundles the page into a resources folder, or the unit tests into a folder of node test files.
// Usage: node build.mjs --out DIR [--tests]

import { copyFile, mkdir, readdir } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const outIndex = args.indexOf("--out");
if (outIndex < 0 || !args[outIndex + 1]) {
  console.error("usage: node build.mjs --out DIR [--tests]");
  process.exit(2);
}
const out = resolve(args[outIndex + 1]);
await mkdir(out, { recursive: true });

if (args.includes("--tests")) {
  const tests = (await readdir(join(here, "tests"))).filter((name) => name.endsWith(".test.ts"));
  await esbuild.build({
    entryPoints: tests.map((name) => join(here, "tests", name)),
    outdir: out,
    outExtension: { ".js": ".mjs" },
    bundle: true,
    platform: "node",
    format: "esm",
    target: "node20",
    logLevel: "warning",
    // Bundled CommonJS (the TypeScript compiler) asks for node's modules by require.
    banner: {
      js: [
        'import { createRequire as gwppRequire } from "node:module";',
        'import { fileURLToPath as gwppPath } from "node:url";',
        "const require = gwppRequire(import.meta.url);",
        "const __filename = gwppPath(import.meta.url);",
        'const __dirname = gwppPath(new URL(".", import.meta.url));',
      ].join("\n"),
    },
    define: { SEARCH_WORKER_SCRIPT: '""', TYPESCRIPT_LIB_FOLDER: JSON.stringify(join(here, "node_modules", "typescript", "lib")) },
  });
} else {
  // No source maps: the shipped bundle must not carry its sources.
  const common = { bundle: true, minify: true, sourcemap: false, legalComments: "none", logLevel: "warning" };
  // The project search's worker travels inside the page's script, which starts it from a Blob.
  const worker = await esbuild.build({
    ...common,
    entryPoints: [join(here, "src", "project_search", "search_worker.ts")],
    write: false,
    format: "iife",
    target: ["es2020", "safari16"],
  });
  await esbuild.build({
    ...common,
    entryPoints: [join(here, "src", "main.ts")],
    outfile: join(out, "editor.js"),
    format: "iife",
    target: ["es2020", "safari16"],
    define: { SEARCH_WORKER_SCRIPT: JSON.stringify(worker.outputFiles[0].text) },
  });
  await esbuild.build({ ...common, entryPoints: [join(here, "src", "styles.css")], outfile: join(out, "editor.css") });
  // The worker scripts, one file each under the name the native side serves it by.
  const workers = join(here, "src", "workers", "scripts");
  await esbuild.build({
    ...common,
    entryPoints: (await readdir(workers)).filter((name) => name.endsWith(".ts")).map((name) => join(workers, name)),
    outdir: out,
    entryNames: "[name]",
    format: "iife",
    target: ["es2020", "safari16"],
  });
  await copyFile(join(here, "index.html"), join(out, "index.html"));
  // The standard library declarations of the pinned TypeScript, for the page's TypeScript worker.
  const libs = join(here, "node_modules", "typescript", "lib");
  await mkdir(join(out, "ts-libs"), { recursive: true });
  for (const name of await readdir(libs))
    if (name.startsWith("lib") && name.endsWith(".d.ts")) await copyFile(join(libs, name), join(out, "ts-libs", name));
}
