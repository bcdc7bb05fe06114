import { STANDARD_MODELS, type WhisperModel } from "../api/operations/models";

/**
 * The Model box's entries: the server's downloaded models that it can run, or the
 * standard names when it lists none. The value that will be sent is always among them,
 * so the box never shows a model other than the one the upload uses.
 */
export function modelEntries(models: readonly WhisperModel[], current: string): string[] {
  const entries =
    models.length > 0
      ? models.filter((m) => m.downloaded && m.usable !== false).map((m) => m.name)
      : [...STANDARD_MODELS];
  if (current !== "" && !entries.includes(current)) entries.push(current);
  return entries;
}
