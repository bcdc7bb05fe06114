// Server paths. Every value put into a path is one segment, percent-encoded here and
// nowhere else, so a name with "#", "?", "/", "%" or a blank reaches the server whole
// instead of ending the path early or reaching into another segment.

/**
 * One path segment as a URI component. "." and ".." are refused: URL parsing resolves
 * them away even escaped, so they would name another resource (the parent's path).
 */
export function pathSegment(value: string | number): string {
  const text = String(value);
  if (text === "." || text === "..") throw new Error(`Invalid path segment: "${text}"`);
  return encodeURIComponent(text);
}

/** A path template whose every placeholder is one encoded segment: path`/api/jobs/${id}`. */
export function path(parts: TemplateStringsArray, ...segments: Array<string | number>): string {
  return parts.reduce((out, part, i) => out + pathSegment(segments[i - 1]) + part);
}
