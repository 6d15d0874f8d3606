import './quotes.css';
import type { CaseWindow } from '../core/records';
import { Button } from '../ui';
import { type AreaSuggestion, areaSuggestion } from './area';

export type AreaButtonProps = {
  window: Pick<CaseWindow, 'widthCm' | 'heightCm' | 'quantity'> | undefined;
  unit: string | undefined;
  // The item's source note, which may name a minimum billable area.
  note?: string;
  onApply: (cai: number) => void;
};

// Only a suggestion: the quantity changes when the user presses it, never by itself.
export function AreaButton({ window, unit, note, onApply }: AreaButtonProps) {
  const suggestion: AreaSuggestion | null = areaSuggestion(window, unit, note);
  if (!suggestion) return null;
  return (
    <Button
      variant="ghost"
      className="area-button"
      title={suggestion.explanation}
      onClick={() => onApply(suggestion.cai)}
    >
      帶入 {suggestion.cai} 才
    </Button>
  );
}
