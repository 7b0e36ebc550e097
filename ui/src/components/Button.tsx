import type { ComponentChildren } from 'preact';

const variants = {
  primary: 'bg-accent font-bold text-accent-ink hover:bg-accent-hover',
  ghost: 'border border-white/10 bg-white/5 text-neutral-300 hover:bg-white/10',
} as const;

export interface ButtonProps {
  variant?: keyof typeof variants;
  /** Full width of its container. */
  wide?: boolean;
  /** Narrower sides (12 instead of 16). */
  narrow?: boolean;
  type?: 'button' | 'submit';
  disabled?: boolean;
  title?: string;
  /** A name that says more than the visible text, which it must contain. */
  label?: string;
  onClick?: () => void;
  children: ComponentChildren;
}

export function Button({ variant = 'primary', wide, narrow, type = 'button', disabled, title, label, onClick, children }: ButtonProps) {
  return (
    <button
      type={type}
      disabled={disabled}
      title={title}
      aria-label={label}
      onClick={onClick}
      class={`inline-flex cursor-pointer items-center justify-center gap-2 rounded py-2 text-sm transition-colors disabled:cursor-default disabled:opacity-50 ${
        narrow ? 'px-3' : 'px-4'
      } ${wide ? 'w-full' : ''} ${variants[variant]}`}
    >
      {children}
    </button>
  );
}
