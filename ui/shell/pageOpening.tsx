import { Component, createContext, type ComponentType } from 'preact';
import { useCallback, useContext, useLayoutEffect, useRef, useState } from 'preact/hooks';

/**
 * A page being opened is built out of sight and shown together with its first reads, in place
 * of the page before: one frame drawn with everything, rather than an empty page drawn first and
 * drawn again once its figures arrive. A page whose reads are slow is shown anyway after
 * SHOWN_AFTER_MS, as it used to be shown at once, empty.
 */
export const SHOWN_AFTER_MS = 100;

/** What a page being opened tells the shell: its first reads have left, then they are in. */
export interface Opening {
  /** Called when a first read leaves; the function it answers, once that read is over. */
  reading(): () => void;
}

const ALREADY_SHOWN: Opening = { reading: () => () => {} };
const OpeningContext = createContext<Opening>(ALREADY_SHOWN);

/** The opening of the page this component is part of (nothing to wait for once it is shown). */
export const useOpening = (): Opening => useContext(OpeningContext);

interface Shown<T> {
  target: T;
  opening: Opening;
}

class PendingOpening<T = unknown> implements Opening {
  private under = 0;
  private built = false;
  private over = false;
  constructor(
    public target: T,
    private readonly show: () => void,
  ) {}
  reading() {
    if (this.over) return ALREADY_SHOWN.reading();
    this.under += 1;
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      this.under -= 1;
      this.showIfDone();
    };
  }
  /** The page's first drawing is done and its reads have left. */
  builtUp() {
    this.built = true;
    this.showIfDone();
  }
  finish() {
    if (this.over) return;
    this.over = true;
    this.show();
  }
  private showIfDone() {
    if (this.built && this.under === 0) this.finish();
  }
}

/**
 * The page shown and the one being opened, if any. `open` replaces a page still being opened;
 * the page already shown is only updated (its month, say).
 */
export function usePageOpening<T extends { key: string }>(first: T) {
  const [shown, setShown] = useState<Shown<T>>({ target: first, opening: ALREADY_SHOWN });
  const [next, setNext] = useState<(Shown<T> & { opening: PendingOpening<T> }) | null>(null);
  const shownKey = useRef(first.key);
  const latest = useRef<PendingOpening<T> | null>(null);

  const open = useCallback((target: T) => {
    const show = (shownTarget: T, opening: Opening) => {
      latest.current = null;
      shownKey.current = shownTarget.key;
      setShown({ target: shownTarget, opening });
      setNext(null);
    };
    if (target.key === shownKey.current) {
      show(target, ALREADY_SHOWN);
      return;
    }
    // Asked again for the page being opened (a second click): the same opening goes on.
    const pending = latest.current;
    if (pending && pending.target.key === target.key) {
      pending.target = target;
      setNext({ target, opening: pending });
      return;
    }
    const opening: PendingOpening<T> = new PendingOpening(target, () => {
      if (latest.current === opening) show(opening.target, opening);
    });
    latest.current = opening;
    setNext({ target, opening });
    setTimeout(() => opening.finish(), SHOWN_AFTER_MS);
  }, []);

  const slots = next ? [shown, next] : [shown];
  return { shown: shown.target, slots, open };
}

// Each page takes its own props, which the shell hands it; none of them is known here.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyPage = ComponentType<any>;

interface PageOfProps {
  page: AnyPage;
  props: Record<string, unknown>;
}

const sameProps = (before: Record<string, unknown>, after: Record<string, unknown>) => {
  const keys = Object.keys(after);
  return keys.length === Object.keys(before).length && keys.every((key) => Object.is(before[key], after[key]));
};

/** The page drawn again only when what it is given changes, not when it is shown. */
class PageOf extends Component<PageOfProps> {
  shouldComponentUpdate(next: PageOfProps) {
    return next.page !== this.props.page || !sameProps(this.props.props, next.props);
  }
  render({ page: Page, props }: PageOfProps) {
    return <Page {...props} />;
  }
}

/** One page's place in the content: out of sight while it is being opened. */
export function PageSlot({
  opening,
  hidden,
  page,
  props,
}: {
  opening: Opening;
  hidden: boolean;
  page: AnyPage;
  props: Record<string, unknown>;
}) {
  useLayoutEffect(() => {
    // Once every layout effect of this drawing has run, the page's first reads have all left.
    if (opening instanceof PendingOpening) queueMicrotask(() => opening.builtUp());
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return (
    <div class="page-slot" hidden={hidden}>
      <OpeningContext.Provider value={opening}>
        <PageOf page={page} props={props} />
      </OpeningContext.Provider>
    </div>
  );
}
