// The names TypeScript help reads as sources, the same set the native project walk collects.

export function isSourcePath(path: string): boolean {
  return /\.(ts|tsx|mts|cts|js|jsx|mjs|cjs)$/i.test(path);
}
