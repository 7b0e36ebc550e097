// The end-to-end harness, in one import:
//   import { journey, waitFor, ... } from '../lib/index.js';
export { journey } from './journey.js';
export { launch, runDirectly, Program } from './program.js';
export { startStandInStore, startReferenceStore, referenceStoreAvailable, interfaceOrigin } from './store.js';
export { Session, waitFor, WebDriverError } from './webdriver.js';
export { paths } from './paths.js';
export { tempDir } from './temp.js';
export { freePort } from './ports.js';
export { commandLine, processesWith, executableOf, alive, endProcess } from './processes.js';
