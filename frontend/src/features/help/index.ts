export { HelpDialog, HELP_SECTIONS } from './HelpDialog';
