import type { DownloadProgress, UpdateInfo } from '../bridge';
import { DownloadProgressBar } from '../components/update/DownloadProgressBar';
import { DialogButton, DialogButtons, DialogCard, DimmingLayer } from '../components/dialog/ModalDialog';
import { NotesBox, VersionLine } from '../components/update/UpdateDialogSections';

export interface UpdateDialogProps {
  info: UpdateInfo;
  /** The installation runs: both buttons are disabled. */
  installing: boolean;
  /** The release download while installing; none before its first event. */
  progress?: DownloadProgress | null;
  /** "Plus tard". */
  onClose: () => void;
  /** "Mettre à jour". */
  onInstall: () => void;
}

/** The offer of a newer release, drawn by the frame above everything else. */
export function UpdateDialog({ info, installing, progress = null, onClose, onInstall }: UpdateDialogProps) {
  return (
    <DimmingLayer>
      <DialogCard title="Mise à jour disponible 🎉" titleId="update-dialog-title" busy={installing}>
        <VersionLine version={info.version} />
        {info.notes !== '' && <NotesBox notes={info.notes} />}
        <DialogButtons>
          <DialogButton look="later" disabled={installing} onClick={onClose}>
            Plus tard
          </DialogButton>
          <DialogButton look="install" disabled={installing} onClick={onInstall}>
            {installing ? 'Installation...' : 'Mettre à jour'}
          </DialogButton>
        </DialogButtons>
        {installing && <DownloadProgressBar progress={progress} />}
      </DialogCard>
    </DimmingLayer>
  );
}
