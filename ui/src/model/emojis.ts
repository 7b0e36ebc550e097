/**
 * The pictures offered for a game; several carry the variation selector U+FE0F. A game
 * may carry any other text: it is drawn as it is.
 */
export const gameEmojis = ['🎮', '🚀', '⚔️', '🏎️', '🌊', '🌾', '♟️', '🧙', '🐉', '🔫', '🧩', '🏗️', '🛸', '👹', '⛰️', '🎯'] as const;
