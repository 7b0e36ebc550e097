import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';

export const fieldLook =
  'w-full rounded-lg border border-white/35 bg-window px-3 py-2 text-sm text-white placeholder:text-neutral-600 focus:border-accent/60 focus:outline-none';

const captionLook = 'text-xs font-semibold tracking-wider text-neutral-400 uppercase';

export function Caption({ children }: { children: ComponentChildren }) {
  return <span class={captionLook}>{children}</span>;
}

/** A caption above its control; a group of several controls gets no label element. */
export function FormField({ caption, group, children }: { caption: string; group?: boolean; children: ComponentChildren }) {
  const Box = group ? 'div' : 'label';
  return (
    <Box role={group ? 'group' : undefined} aria-label={group ? caption : undefined} class="flex min-w-0 flex-col gap-1.5">
      <Caption>{caption}</Caption>
      {children}
    </Box>
  );
}

export function FieldRow({ columns, children }: { columns: 1 | 2 | 4; children: ComponentChildren }) {
  const grid = { 1: '', 2: 'md:grid-cols-2', 4: 'md:grid-cols-4' }[columns];
  return <div class={`grid gap-4 ${grid}`}>{children}</div>;
}

export function TextInput({ value, placeholder, onText }: { value: string; placeholder: string; onText: (text: string) => void }) {
  return <input type="text" value={value} placeholder={placeholder} onInput={(event) => onText(event.currentTarget.value)} class={fieldLook} />;
}

export function TextArea({ value, placeholder, onText }: { value: string; placeholder: string; onText: (text: string) => void }) {
  return (
    <textarea
      value={value}
      placeholder={placeholder}
      onInput={(event) => onText(event.currentTarget.value)}
      class={`${fieldLook} min-h-24 resize-y`}
    />
  );
}

/**
 * A number field that leaves the typed text alone while it means the same number
 * ("1." or an empty field stay as typed); an empty field counts as 0.
 */
export function NumberInput({
  value,
  onNumber,
  ...limits
}: {
  value: number;
  onNumber: (value: number) => void;
  min?: string;
  max?: string;
  step?: string;
}) {
  const input = useRef<HTMLInputElement>(null);
  const shown = useRef(false);
  useLayoutEffect(() => {
    const element = input.current!;
    if (!shown.current || Number(element.value) !== value) element.value = String(value);
    shown.current = true;
  }, [value]);
  return <input ref={input} type="number" {...limits} onInput={(event) => onNumber(Number(event.currentTarget.value))} class={fieldLook} />;
}
