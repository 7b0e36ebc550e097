import { Component, type ComponentChildren } from 'preact';
import { Button } from '../Button';

interface Props {
  /** Leaves the broken screen (or reloads what it shows); the boundary then tries its children again. */
  onBack: () => void | Promise<void>;
  children: ComponentChildren;
}

/**
 * Stands in for a screen that failed to draw (a record no screen expected, a fault of
 * ours): a short notice and a way back, instead of an empty window. The fault goes to
 * the page's error output for whoever looks into it.
 */
export class ScreenBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error('brambledock: a screen failed to draw:', error);
  }

  back = async () => {
    await this.props.onBack();
    this.setState({ failed: false });
  };

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div class="flex flex-col items-center gap-4 py-20 text-center">
        <span class="text-5xl">🧩</span>
        <p class="text-neutral-300">Cet écran n'a pas pu s'afficher.</p>
        <p class="text-xs text-neutral-500">Une donnée du catalogue est peut-être illisible.</p>
        <Button onClick={() => void this.back()}>Retour à la boutique</Button>
      </div>
    );
  }
}
