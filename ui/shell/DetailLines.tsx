// The detail lines under an amount (an expense's, a budget's): a label and an amount each, Enter
// moving to the next line, and what the lines leave undetailed.
import { formatAriary } from '../lib/helpers';
import { typedTotal } from '../lib/inputChecks';
import { detailKey, type FieldErrors } from './fieldErrors';
import { useDetailLineEnter } from './useDetailLineEnter';

export interface DetailLine {
  label: string;
  /** As typed. */
  amount: string;
}

export interface DetailLinesProps {
  title: string;
  labelPlaceholder: string;
  /** A line's message has the id `${errorIdPrefix}-${index}`. */
  errorIdPrefix: string;
  totalClass: string;
  lines: DetailLine[];
  /** The amount the lines detail, as typed. */
  whole: string;
  /** The form's messages; a line's is under detailKey(index). */
  errors: FieldErrors;
  onLine: (index: number, changes: Partial<DetailLine>) => void;
  onAdd: () => void;
  onRemove: (index: number) => void;
}

export function DetailLines({
  title,
  labelPlaceholder,
  errorIdPrefix,
  totalClass,
  lines,
  whole,
  errors,
  onLine,
  onAdd,
  onRemove,
}: DetailLinesProps) {
  const lineKeys = useDetailLineEnter(lines.length, onAdd);
  const detailed = typedTotal(lines.map((line) => line.amount));
  return (
    <div class="detail-editor span-4" ref={lineKeys.editor}>
      <div class="panel-header">
        <div>
          <strong>{title}</strong>
          <small class="muted">Ajoutez autant de lignes que nécessaire.</small>
        </div>
        <button type="button" class="btn secondary small" onClick={onAdd}>
          + Ajouter un détail
        </button>
      </div>
      {lines.map((line, index) => {
        const error = errors[detailKey(index)];
        return (
          <div class="detail-row" key={index}>
            <input
              aria-label="Libellé du détail"
              placeholder={labelPlaceholder}
              value={line.label}
              onInput={(e) => onLine(index, { label: e.currentTarget.value })}
              onKeyDown={lineKeys.onKeyDown(index)}
            />
            <input
              type="text"
              inputMode="numeric"
              aria-label="Montant du détail"
              placeholder="Montant (Ar)"
              value={line.amount}
              aria-invalid={error ? 'true' : undefined}
              aria-describedby={error ? `${errorIdPrefix}-${index}` : undefined}
              onInput={(e) => onLine(index, { amount: e.currentTarget.value })}
              onKeyDown={lineKeys.onKeyDown(index)}
            />
            <button type="button" class="btn danger small" disabled={lines.length === 1} onClick={() => onRemove(index)}>
              −
            </button>
            {error && (
              <small id={`${errorIdPrefix}-${index}`} class="field-error">
                {error}
              </small>
            )}
          </div>
        );
      })}
      <div class={totalClass}>
        Détails : <strong>{formatAriary(detailed)}</strong> · Non détaillé : <strong>{formatAriary(typedTotal([whole]) - detailed)}</strong>
      </div>
    </div>
  );
}
