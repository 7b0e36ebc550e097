// The tag list rules of the editor.

/** The list after adding typed text: trimmed, and only when not empty and not there already (case counts). */
export function addTag(tags: string[], typed: string): string[] {
  const tag = typed.trim();
  return tag !== '' && !tags.includes(tag) ? [...tags, tag] : tags;
}

export function removeTag(tags: string[], tag: string): string[] {
  return tags.filter((other) => other !== tag);
}
