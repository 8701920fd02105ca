// A long file's highlighting starts near the view when the view is far past what is parsed.
// The editor parses from the top of the file; shown the end of a long file, it would parse
// everything in between first (seconds of work, 20 ms of it with every key typed meanwhile)
// before the shown lines got colour. Instead the stretch in between is left out of the parse,
// from a line that starts a statement, and parsed when it comes into view.

import { LanguageSupport, LRLanguage, ParseContext, type Language } from "@codemirror/language";
import type { Extension } from "@codemirror/state";
import type { Input, ParseWrapper, TreeFragment } from "@lezer/common";

export interface Stretch {
  readonly from: number;
  readonly to: number;
}

// How far past the parsed text the view may start before parsing jumps to it.
export const farAhead = 100_000;
// How far back from a place a line that starts a statement is looked for.
const lookBack = 8192;

// The latest start of a line at or before `pos` that begins with neither a space nor a closing
// bracket (most likely a statement of its own), the text's start, or null when there is none
// near: text indented throughout (a long JSON array, say) is not entered in its middle.
export function statementStartBefore(text: (from: number, to: number) => string, pos: number): number | null {
  const from = Math.max(0, pos - lookBack);
  const window = text(from, pos + 1);
  const starts = [...window.matchAll(/\n(?=[^\s)\]}])/g)].map((found) => from + (found.index ?? 0) + 1);
  const best = starts.filter((at) => at <= pos).pop();
  if (best !== undefined) return best;
  return from === 0 ? 0 : null;
}

// The ranges of a text of `length` to parse: all of it but the stretches left out earlier and not
// in view since (`gaps`), and, when the view starts far past the text parsed from the start
// (`fragments`, with the gaps), a new stretch up to the view. Null when all of it is parsed.
export function rangesToParse(
  length: number,
  viewFrom: number,
  fragments: readonly Stretch[],
  gaps: readonly Stretch[],
  startBefore: (pos: number) => number | null,
): { ranges: Stretch[]; leftOut: Stretch | null } | null {
  let reached = 0;
  for (const covered of [...fragments, ...gaps].sort((a, b) => a.from - b.from)) {
    if (covered.from > reached) break;
    reached = Math.max(reached, covered.to);
  }
  let leftOut: Stretch | null = null;
  if (viewFrom - reached > farAhead) {
    const from = startBefore(reached);
    const to = startBefore(viewFrom);
    if (from !== null && to !== null && to > from) leftOut = { from, to };
  }
  const out = (leftOut ? [...gaps, leftOut] : [...gaps]).filter((gap) => gap.to > gap.from).sort((a, b) => a.from - b.from);
  if (out.length === 0) return null;
  const ranges: Stretch[] = [];
  let at = 0;
  for (const gap of out) {
    if (gap.from > at) ranges.push({ from: at, to: gap.from });
    at = Math.max(at, gap.to);
  }
  if (at < length || ranges.length === 0) ranges.push({ from: Math.min(at, length), to: length });
  return { ranges, leftOut };
}

// The stretches the parse context holds as left out until in view; it drops those the view
// reaches, cutting their parsed pieces.
function gapsOf(context: ParseContext): readonly Stretch[] {
  const held = (context as unknown as { skipped?: unknown }).skipped;
  return Array.isArray(held) ? (held as Stretch[]) : [];
}

function nearView(language: LRLanguage): ParseWrapper {
  const whole = language.parser;
  return (inner, input: Input, fragments: readonly TreeFragment[], ranges) => {
    const context = ParseContext.get();
    // Only the file's own parse; languages nested inside it are parsed where their host says.
    if (!context || ranges.length !== 1 || ranges[0]?.from !== 0 || ranges[0]?.to !== input.length) return inner;
    const gaps = gapsOf(context);
    const plan = rangesToParse(input.length, context.viewport.from, fragments, gaps, (pos) =>
      statementStartBefore((from, to) => input.read(from, Math.min(to, input.length)), pos),
    );
    if (!plan) return inner;
    const { leftOut } = plan;
    if (leftOut && !gaps.some((gap) => gap.from === leftOut.from && gap.to === leftOut.to))
      context.skipUntilInView(leftOut.from, leftOut.to);
    return whole.startParse(input, fragments, plan.ranges);
  };
}

const wrapped = new WeakMap<Language, LRLanguage>();

// The language support with its parse starting near the view; other supports as they are.
export function parsingNearView(support: Extension): Extension {
  if (!(support instanceof LanguageSupport) || !(support.language instanceof LRLanguage)) return support;
  const language = support.language;
  let near = wrapped.get(language);
  if (!near) {
    near = language.configure({ wrap: nearView(language) });
    wrapped.set(language, near);
  }
  return new LanguageSupport(near, support.support);
}
