import { formatAriary } from '../lib/helpers';

export type KpiKind = 'income' | 'expense' | 'saving';

export function KpiCard({ label, value, kind }: { label: string; value: unknown; kind?: KpiKind }) {
  return (
    <div class={kind ? `card ${kind}` : 'card'}>
      <span>{label}</span>
      <strong>{formatAriary(value)}</strong>
      <div class="kpi-note">Montant entier et exact en Ariary</div>
    </div>
  );
}
