export { Badge, type BadgeProps, type BadgeTone } from './Badge';
export { Button, type ButtonProps, type ButtonVariant } from './Button';
export {
  Dialog,
  DialogCancelButton,
  type DialogProps,
  discardQuestion,
  useDialogClose,
} from './Dialog';
export {
  createDialogEditsRegistry,
  type DialogEdits,
  DialogEditsContext,
  type DialogEditsRegistry,
  planSaveKey,
} from './dialog-edits';
export { EmptyState, type EmptyStateProps } from './EmptyState';
export { Field, type FieldProps } from './Field';
export {
  Select,
  type SelectProps,
  TextArea,
  type TextAreaProps,
  TextInput,
  type TextInputProps,
} from './inputs';
export { KeptEditsBar, type KeptEditsBarProps } from './KeptEditsBar';
export { RebasedNote } from './RebasedNote';
export { releaseImagesOnLeave } from './release-images';
export { Selectable, type SelectableProps } from './Selectable';
export { ShortDate, type ShortDateProps } from './ShortDate';
export { parseStoredDate, shortDate } from './short-date';
export { rowsToFill, useGrowingSlice } from './use-growing-slice';
export { useMediaQuery } from './use-media-query';
