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
  /** "Ignorer cette version"; the button is there only with it, and never for a critical release. */
  onSkip?: () => void;
}

/** The offer of a newer release, drawn by the frame above everything else. */
export function UpdateDialog({ info, installing, progress = null, onClose, onInstall, onSkip }: UpdateDialogProps) {
  return (
    <DimmingLayer>
      <DialogCard title="Mise à jour disponible 🎉" titleId="update-dialog-title" busy={installing}>
        <VersionLine version={info.version} />
        {info.notes !== '' && <NotesBox notes={info.notes} />}
        <DialogButtons>
          <DialogButton look="later" disabled={installing} onClick={onClose}>
            Plus tard
          </DialogButton>
          <DialogButton look="install" disabled={installing} resumesFocus onClick={onInstall}>
            {installing ? 'Installation...' : 'Mettre à jour'}
          </DialogButton>
        </DialogButtons>
        {onSkip && !info.critical && (
          <div class="mt-2">
            <DialogButtons>
              <DialogButton look="later" disabled={installing} onClick={onSkip}>
                Ignorer cette version
              </DialogButton>
            </DialogButtons>
          </div>
        )}
        {installing && <DownloadProgressBar progress={progress} />}
      </DialogCard>
    </DimmingLayer>
  );
}
