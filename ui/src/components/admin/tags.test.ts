import { describe, expect, it } from 'vitest';
import { addTag, removeTag } from './tags';

describe('tags', () => {
  it.each([
    ['a new tag at the end', ['Coop', 'Solo'], 'RPG', ['Coop', 'Solo', 'RPG']],
    ['a tag already there, spaces around', ['Coop', 'Solo'], '  Coop ', ['Coop', 'Solo']],
    ['the same tag in another case', ['Coop', 'Solo'], 'coop', ['Coop', 'Solo', 'coop']],
    ['blanks only', ['Coop'], '   ', ['Coop']],
    ['a trimmed tag', [], ' Open world ', ['Open world']],
  ])('adding %s', (_, tags, typed, expected) => {
    expect(addTag(tags, typed)).toEqual(expected);
  });

  it('removes every entry equal to the tag', () => {
    expect(removeTag(['a', 'b', 'a'], 'a')).toEqual(['b']);
  });
});
