import { describe, expect, it } from 'vitest';
import { downloadCaption, installLabel, phaseNotice, timeLeft, transferSizes, type TransferState } from './deliveryText';

describe('sizes', () => {
  it.each([
    [472, 'Installer (< 0,1 Mo)'],
    [99_999, 'Installer (< 0,1 Mo)'],
    [100_000, 'Installer (0,1 Mo)'],
    [52_428_800, 'Installer (52,4 Mo)'],
    [999_949_999, 'Installer (999,9 Mo)'],
    // It would round to "1000,0 Mo": written in Go from there.
    [999_950_000, 'Installer (1,0 Go)'],
    [2_300_000_000, 'Installer (2,3 Go)'],
  ])('%d bytes: %s', (bytes, label) => expect(installLabel(bytes)).toBe(label));

  it.each([
    [12_400_000, 200_000_000, '12,4 / 200,0 Mo'],
    [1_200_000_000, 18_500_000_000, '1,2 / 18,5 Go'],
    [40_000_000, 18_500_000_000, '0,0 / 18,5 Go'],
    [0, 472, '0,0 / < 0,1 Mo'],
  ])('%d of %d bytes: %s', (done, total, text) => expect(transferSizes(done, total)).toBe(text));
});

it.each([
  [null, '…'],
  [4.2, '5 s'],
  [125, '2 min 05 s'],
  [3 * 3600 + 180, '3 h 03 min'],
])('time left %s reads %s', (seconds, text) => expect(timeLeft(seconds)).toBe(text));

describe('the caption', () => {
  const running = { done: 12_400_000, total: 200_000_000, phase: 'running', bytesPerSecond: 43_700_000 } as const;
  it.each<[string, TransferState, string]>([
    ['bytes arrive', running, '12,4 / 200,0 Mo · 43,7 Mo/s · 5 s'],
    ['in Go', { ...running, done: 1_200_000_000, total: 18_500_000_000 }, '1,2 / 18,5 Go · 43,7 Mo/s · 6 min 36 s'],
    ['the speed is not known yet', { ...running, phase: 'starting', bytesPerSecond: null }, '12,4 / 200,0 Mo · …'],
    ['the speed has fallen to nought', { ...running, bytesPerSecond: 0 }, '12,4 / 200,0 Mo · 0,0 Mo/s'],
    ['the last byte is in', { ...running, done: 200_000_000 }, '200,0 / 200,0 Mo · 43,7 Mo/s'],
    ['nothing arrives', { ...running, phase: 'stalled', bytesPerSecond: 0 }, '12,4 / 200,0 Mo · En attente du serveur…'],
    ['paused', { ...running, phase: 'paused', bytesPerSecond: 43_700_000 }, '12,4 / 200,0 Mo · En pause'],
  ])('when %s', (_, state, text) => expect(downloadCaption(state)).toBe(text));
});

it.each([
  ['starting', 'running', null],
  ['running', 'running', null],
  ['running', 'stalled', 'Téléchargement de « Abysses » : en attente du serveur…'],
  ['starting', 'stalled', 'Téléchargement de « Abysses » : en attente du serveur…'],
  ['stalled', 'running', 'Téléchargement de « Abysses » repris'],
  ['running', 'paused', 'Téléchargement de « Abysses » en pause'],
  ['paused', 'starting', 'Téléchargement de « Abysses » repris'],
] as const)('from %s to %s a reader hears %s', (from, to, text) => expect(phaseNotice('Abysses', from, to)).toBe(text));
