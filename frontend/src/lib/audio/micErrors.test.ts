import { describe, expect, it } from 'vitest';
import { isLikelyVirtualDevice } from './devices';
import { classifyMicError, micErrorMessage } from './micErrors';

const named = (name: string, message = '') => Object.assign(new Error(message), { name });

describe('classifyMicError', () => {
  it.each([
    [named('NotAllowedError'), 'denied'],
    [named('SecurityError'), 'denied'],
    [named('NotFoundError'), 'notfound'],
    [named('DevicesNotFoundError'), 'notfound'],
    [named('OverconstrainedError'), 'notfound'],
    [named('NotReadableError'), 'inuse'],
    [named('TrackStartError', 'permission denied'), 'inuse'],
    [new Error(micErrorMessage('unavailable')), 'unavailable'],
    [new Error('Permission Denied by system'), 'denied'],
    [new Error('notallowed'), 'denied'],
    [new Error('Requested device NotFound'), 'notfound'],
    [new Error('No microphone attached'), 'notfound'],
    ['plain text: not allowed', 'denied'],
    [new Error('boom'), 'other'],
    [null, 'other'],
  ])('%s → %s', (err, kind) => {
    expect(classifyMicError(err)).toBe(kind);
  });
});

describe('isLikelyVirtualDevice', () => {
  it.each([
    ['CABLE Output (VB-Audio Virtual Cable)', true],
    ['Line In (Realtek)', true],
    ['Line-Out', true],
    ['Linein', true],
    ['Stereo Mix', true],
    ['BlackHole 2ch', true],
    ['Voicemeeter Out B1', true],
    ['Monitor of Loopback', true],
    ['Aggregate Device', true],
    ['Headset Microphone (Jabra)', false],
    ['Built-in Microphone', false],
    ['Online Mic', false],
    ['', false],
  ])('%j → %s', (label, virtual) => {
    expect(isLikelyVirtualDevice(label)).toBe(virtual);
  });
});
