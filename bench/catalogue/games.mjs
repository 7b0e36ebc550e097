import fs from 'node:fs';

// A generated catalogue of `count` games, the same every run: varied titles (so a query
// narrows the grid step by step), every backdrop and picture, two or three tags.
const words = [
  'Star', 'Forge', 'Tide', 'Runner', 'Ember', 'Quest', 'Iron', 'Harbor', 'Velvet', 'Rogue',
  'Crystal', 'Drift', 'Hollow', 'Knight', 'Nova', 'Orchard', 'Pixel', 'Rune', 'Signal', 'Tactics',
];
// The interface's own backdrops, so that every generated game has a known one.
const gradients = JSON.parse(fs.readFileSync(new URL('../../ui/src/model/gameGradients.json', import.meta.url), 'utf8'));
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
