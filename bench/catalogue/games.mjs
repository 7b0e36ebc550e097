// A generated catalogue of `count` games, the same every run: varied titles (so a query
// narrows the grid step by step), every backdrop and picture, two or three tags.
const words = [
  'Star', 'Forge', 'Tide', 'Runner', 'Ember', 'Quest', 'Iron', 'Harbor', 'Velvet', 'Rogue',
  'Crystal', 'Drift', 'Hollow', 'Knight', 'Nova', 'Orchard', 'Pixel', 'Rune', 'Signal', 'Tactics',
];
const gradients = [
  'from-indigo-900 via-purple-900 to-black',
  'from-amber-900 via-stone-800 to-black',
  'from-cyan-800 via-blue-900 to-black',
  'from-teal-900 via-slate-900 to-black',
  'from-lime-800 via-green-900 to-black',
  'from-rose-900 via-red-900 to-black',
  'from-fuchsia-900 via-pink-900 to-black',
  'from-sky-800 via-slate-900 to-black',
];
const emojis = ['🎮', '🚀', '⚔️', '🏎️', '🌊', '🌾', '♟️', '🧙', '🐉', '🔫', '🧩', '🏗️', '🛸', '👹', '⛰️', '🎯'];
const tags = ['Solo', 'Coop', 'Espace', 'Stratégie', 'Course', 'Aventure', 'Puzzle', 'Rétro'];

export function generatedGames(count) {
  return Array.from({ length: count }, (_, i) => ({
    id: i + 1,
    title: `${words[i % 20]} ${words[Math.floor(i / 20) % 20]} ${i + 1}`,
    genre: 'Action',
    tags: tags.slice(i % 6, (i % 6) + 2 + (i % 2)),
    price: 5 + (i % 50),
    discount: i % 4 === 0 ? 0.25 : 0,
    rating: 60 + (i % 40),
    size: 1 + (i % 30),
    color: gradients[i % gradients.length],
    emoji: emojis[i % emojis.length],
    description: `Jeu ${i + 1}`,
  }));
}
