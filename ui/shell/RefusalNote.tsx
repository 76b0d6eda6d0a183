import type { Refusal } from './refusals';

/** The reason a dialog's save was refused, shown inside the dialog above its buttons. */
export function RefusalNote({ refusal }: { refusal: Refusal | null }) {
  if (!refusal) return null;
  return (
    <div class="refusal span-4" role="alert">
      <p>{refusal.message}</p>
      {refusal.details && <p class="muted">Détails : {refusal.details}</p>}
    </div>
  );
}
