// node query.mjs <bundle.mjs> <reply.json> <literal> <regex>: the page's query over the fetched
// texts, as the search worker runs it; prints the parse time and each query's time and hits.
import { readFileSync } from "node:fs";
import { performance } from "node:perf_hooks";

const [bundle, replyFile, literal, regex] = process.argv.slice(2);
const { makeMatcher, runQuery } = await import(bundle);
let start = performance.now();
const texts = JSON.parse(readFileSync(replyFile, "utf8")).documents;
console.log(`parse_ms ${(performance.now() - start).toFixed(1)}`);
for (const [name, query, options] of [
  ["literal", literal, { matchCase: true, wholeWord: false, regex: false }],
  ["regex", regex, { matchCase: true, wholeWord: false, regex: true }],
]) {
  const matcher = makeMatcher(query, options);
  if (!matcher.ok) throw new Error(matcher.message);
  const times = [];
  let result;
  for (let run = 0; run < 5; run += 1) {
    start = performance.now();
    result = runQuery(texts, matcher.pattern);
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  console.log(`${name}_ms ${times[2].toFixed(1)} first_ms ${times[0].toFixed(1)} hits ${result.total} files ${result.fileCount}`);
}
