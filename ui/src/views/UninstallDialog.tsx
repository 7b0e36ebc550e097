import { DialogButton, DialogButtons, DialogCard, DimmingLayer } from '../components/dialog/ModalDialog';

export interface UninstallDialogProps {
  title: string;
  /** The id of the control that asked, which gets the focus back. */
  askedFrom?: string;
  onCancel: () => void;
  onConfirm: () => void;
}

/** The question before a game's folder is removed; "Annuler" comes first and has the focus. */
export function UninstallDialog({ title, askedFrom, onCancel, onConfirm }: UninstallDialogProps) {
  return (
    <DimmingLayer>
      <DialogCard
        title={`Désinstaller « ${title} » ?`}
        titleId="uninstall-dialog-title"
        describedBy="uninstall-dialog-text"
        onEscape={onCancel}
        returnTo={askedFrom}
      >
        <p id="uninstall-dialog-text" class="mb-4 text-sm text-neutral-400">
          Le dossier du jeu sera supprimé.
        </p>
        <DialogButtons>
          <DialogButton look="later" onClick={onCancel}>
            Annuler
          </DialogButton>
          <DialogButton look="remove" onClick={onConfirm}>
            Désinstaller
          </DialogButton>
        </DialogButtons>
      </DialogCard>
    </DimmingLayer>
  );
}
