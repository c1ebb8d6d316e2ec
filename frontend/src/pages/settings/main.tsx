import { mountPage } from '../mount';
import { SettingsPage } from './SettingsPage';

mountPage(<SettingsPage />);
