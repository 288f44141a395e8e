// Modal layers on screen, the top one last: focus moves onto a layer when it opens (the card itself, so a screen
// reader names it and a repeated Enter cannot hit its first button), Tab keeps it inside, and it goes back where it
// was when the layer closes (or to the screen's heading when that place is gone). Escape closes the top layer only.
import { focusScreenHeading } from './screenHeading';

interface Layer {
  node: HTMLElement;
  dismiss: () => void;
  returnTo: HTMLElement | null;
}

const layers: Layer[] = [];

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

function focusablesIn(node: HTMLElement): HTMLElement[] {
  return [...node.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.closest('[hidden]'));
}

function focusInto(layer: Layer): void {
  layer.node.focus();
}

function onKeydown(event: KeyboardEvent): void {
  const top = layers.at(-1);
  if (!top) return;
  if (event.key === 'Escape') {
    event.preventDefault();
    event.stopPropagation();
    top.dismiss();
    return;
  }
  if (event.key !== 'Tab') return;
  const focusables = focusablesIn(top.node);
  if (!focusables.length) {
    event.preventDefault();
    top.node.focus();
    return;
  }
  const first = focusables[0];
  const last = focusables[focusables.length - 1];
  const active = document.activeElement as HTMLElement | null;
  const outside = !active || active === top.node || !top.node.contains(active);
  if (event.shiftKey && (outside || active === first)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (outside || active === last)) {
    event.preventDefault();
    first.focus();
  }
}

/** A pointer or script that moves focus out of the top layer brings it back inside. */
function onFocusIn(event: FocusEvent): void {
  const top = layers.at(-1);
  if (top && event.target instanceof Node && !top.node.contains(event.target)) focusInto(top);
}

/** Svelte action for a modal layer's card; `dismiss` runs on Escape while the layer is on top. */
export function modalLayer(node: HTMLElement, dismiss: () => void) {
  const active = document.activeElement;
  const opener = active instanceof HTMLElement && active !== document.body ? active : null;
  const layer: Layer = { node, dismiss, returnTo: opener };
  if (!node.hasAttribute('tabindex')) node.tabIndex = -1;
  if (!layers.length) {
    window.addEventListener('keydown', onKeydown, true);
    document.addEventListener('focusin', onFocusIn);
  }
  layers.push(layer);
  focusInto(layer);
  return {
    update(next: () => void) {
      layer.dismiss = next;
    },
    destroy() {
      const index = layers.indexOf(layer);
      const wasTop = index === layers.length - 1;
      if (index >= 0) layers.splice(index, 1);
      if (!layers.length) {
        window.removeEventListener('keydown', onKeydown, true);
        document.removeEventListener('focusin', onFocusIn);
      }
      if (!wasTop) return;
      const below = layers.at(-1);
      const back = layer.returnTo;
      if (back?.isConnected && (!below || below.node.contains(back))) back.focus();
      else if (below) focusInto(below);
      else focusScreenHeading();
    },
  };
}
